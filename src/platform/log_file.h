// The log's own file, kept by the platform once the log is open
// (report_stream.h), so that no run ever takes it for a TIC file or a data
// file, wherever it lies and by whatever name it is reached: the directory
// search passes over it, and an open of it for reading finds no file there.
// The modules above never see it. On Windows the device is the volume's
// serial number and the inode the file's index.
#pragma once

#include <cstdint>

void NoteLogFile(std::uint64_t device, std::uint64_t inode);

bool IsLogFile(std::uint64_t device, std::uint64_t inode);

// Whether a file of this inode number, on a device not told, may be the log:
// for a directory listing, which tells the number alone.
bool MayBeLogFile(std::uint64_t inode);
