// The directories a run works in, each opened from the directory the program
// was started in before the run changes into any, so that relative names all
// mean what they meant at the start. A directory is taken when it can be
// entered; it is read only once the run has changed into it.
#pragma once

#include <cstdint>

#include "platform/host_handle.h"

// Opens path (NUL-terminated) as a directory to enter later. Returns 0 and
// its handle, or 3 when the path is missing or is no directory, or else the
// DOS number of the host's failure (5 when the directory may not be
// searched).
std::uint16_t HostOpenWorkDirectory(const char* path, HostHandle& handle);

// Whether path is there (links followed) and is no directory: a file named
// where a directory could be.
bool HostIsFile(const char* path);

// Which directory an opened handle is, so that two names of one directory
// are known as one: its device (volume) and inode (file index).
void HostWorkDirectoryIdentity(HostHandle handle, std::uint64_t& device, std::uint64_t& inode);

// Makes the directory opened as handle the current one; 0 or the DOS number
// of the failure.
std::uint16_t HostEnterWorkDirectory(HostHandle handle);

void HostCloseWorkDirectory(HostHandle handle);
