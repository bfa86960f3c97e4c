// File names looked up the way a DOS file system finds them: ASCII letter case
// does not matter. The names in TIC files come from systems that do not keep
// case, so each component that is not in its directory as written is matched
// against the directory's entries, and used only when exactly one entry
// matches; a name that could mean two files is reported as not found rather
// than guessed. Every directory is reached beneath the current one (see
// beneath.h), and each (known by its device and inode, however the way to it
// is spelled) is listed at most once while the run holds the directory (the
// index is kept in its facts, current_directory.h): later lookups use the
// index made of that listing, so entries that arrive meanwhile are found
// only as written. The result differs from the name in letter case only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"

// Resolves name, relative to the current directory, component by component,
// into out (room bytes, NUL-terminated). Components ".", ".." and empty ones
// are kept as written. Returns 0; 2 (kDosFileNotFound) when a component has no
// single match, the way leads to nothing or out of the directory, or room is
// too small; or the DOS number of another failure (a directory that may not be
// read, no descriptor or no memory left). The final file is not opened.
[[nodiscard]] DosError ResolveDosName(HostDirectory& current, const char* name, char* out,
                                      std::size_t room);

// Calls each for every entry of folder (resolved as ResolveDosName resolves
// a name; "" for the current directory) whose name begins with the length
// bytes of prefix, letter case aside, in the index's order. Returns 0 or the
// DOS number of the failure.
[[nodiscard]] DosError ListDosNamesLike(
    HostDirectory& current, const char* folder, const char* prefix, std::size_t length,
    void (*each)(void* context, const char* entry, std::size_t length), void* context);

// Drops the indexes of the directories listed so far and their memory.
void ForgetDosNames(HostDirectory& current);
