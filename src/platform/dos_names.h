// File names looked up the way a DOS file system finds them: ASCII letter case
// does not matter. The names in TIC files come from systems that do not keep
// case, so each component that is not on disk as written is matched against
// its directory's entries, and used only when exactly one entry matches; a
// name that could mean two files is reported as not found rather than guessed.
// The result differs from the name in letter case only.
#pragma once

#include <cstddef>
#include <cstdint>

// Resolves name, relative to the current directory (or absolute), component by
// component, into out (room bytes, NUL-terminated). Components ".", ".." and
// empty ones are kept as written. Returns 0, or 2 (kDosFileNotFound) when a
// component has no single match, a directory cannot be read, or room is too
// small. The final file is not opened.
std::uint16_t ResolveDosName(const char* name, char* out, std::size_t room);
