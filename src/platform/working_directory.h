// The current directory, changed the DOS way: the change directory call
// reports 3 (path not found) for any path that does not lead to a directory,
// where the host tells a missing name (ENOENT) from a name that is no
// directory (ENOTDIR).
#pragma once

#include <cstdint>

constexpr std::uint16_t kDosPathNotFound = 3;

// Makes path (NUL-terminated) the current directory. Returns 0, or 3 when the
// path is missing or is no directory, or else the DOS number of the host's
// failure (5 when the directory may not be searched). On a failure
// hostMessage is the host's own wording of it, for the user; it stays valid
// until the next call into the C library's error texts.
std::uint16_t HostChangeDirectory(const char* path, const char*& hostMessage);
