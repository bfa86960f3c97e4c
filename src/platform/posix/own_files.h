// The POSIX side of the run's own files (platform/own_files.h): known by
// device and inode, in the directory's facts.
#pragma once

#include <cstdint>

#include "platform/current_directory.h"

void NoteOwnFile(HostDirectory& directory, std::uint64_t device, std::uint64_t inode);
[[nodiscard]] bool IsOwnFile(const HostDirectory& directory, std::uint64_t device,
                             std::uint64_t inode);
