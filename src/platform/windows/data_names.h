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

// A FILE line's name: components separated by '\' or '/', each of them
// portable. So it begins with no separator (no UNC or device prefix, no root)
// and holds no ':' (no drive, no stream) and no "..".
bool IsDataName(const char* name);
