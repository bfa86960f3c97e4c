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
// searched). On a failure hostMessage is the host's own wording of it, for
// the user; it stays valid until the next call into the C library's error
// texts.
std::uint16_t HostOpenWorkDirectory(const char* path, HostHandle& handle, const char*& hostMessage);

// Makes the directory opened as handle the current one; 0 or the DOS number
// of the failure.
std::uint16_t HostEnterWorkDirectory(HostHandle handle);

void HostCloseWorkDirectory(HostHandle handle);
