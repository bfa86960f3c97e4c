// Which names Windows takes as they are written: the rules a name from a TIC
// file (or a directory entry) must keep before any system call sees it, so
// that the name can neither leave the directory, reach a device or a stream,
// nor be trimmed by Win32 into the name of another file.
#pragma once

#include <cstddef>

// A name Windows software can make and open as written: not empty; no byte
// below 0x20, no 0x7F and none of < > : " / \ | ? *; not ending in '.' or a
// space (which Win32 trims away, "." and ".." included); not a device name,
// in any letter case, with or without an extension.
bool IsPortableComponent(const char* bytes, std::size_t count);

// A FILE line's name as Windows opens it, written to out (room bytes): the
// name collapsed by its text (text/data_name.h), '\' and '/' both
// separating its parts, when every part as written is portable or one the
// collapse takes away ("." and "..", or empty). So it begins with no
// separator (no UNC or device prefix, no root), climbs above the directory
// at no step, and no part of it, not even one a ".." takes away, is a drive,
// a stream or a device. False for any other name.
bool OpenableDataName(const char* name, char* out, std::size_t room);
