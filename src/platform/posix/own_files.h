// The POSIX side of the run's own files (platform/own_files.h): known by
// device and inode.
#pragma once

#include <cstdint>

void NoteOwnFile(std::uint64_t device, std::uint64_t inode);
bool IsOwnFile(std::uint64_t device, std::uint64_t inode);
void ForgetOwnFiles();
