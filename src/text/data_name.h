// A data file's name as a FILE line gives it, decided by its text alone
// before any host resolves it, so that every host gives one answer for one
// name: its "." and ".." parts are collapsed as written, whatever the
// directories on the way are (missing ones, links, files), and a name that
// climbs above the directory at any step names nothing, even where it comes
// back in. What is left is resolved beneath the directory by the host.
#pragma once

#include <cstddef>

#include "text/short_string.h"

// Room for a data name, as long as a FILE line's word may be, and its NUL.
constexpr std::size_t kDataNameRoom = kShortStringCapacity + 1;

// Which bytes separate a name's parts on the host: '/' on every host, '\' too
// on Windows (platform/host_conventions.h).
using SeparatorTest = bool (*)(char c);

// Writes name's collapsed form into out (room bytes, NUL-terminated): its
// parts in order, joined by single '/', with no empty, "." or ".." part
// left. False when the name names no file beneath the directory: it is
// empty, begins with a separator (an absolute name), climbs above the
// directory ("../IN/A.ZIP", "a/../../x"), ends in a separator, "." or ".."
// (a directory), or does not fit in room.
bool CollapseDataName(const char* name, SeparatorTest isSeparator, char* out, std::size_t room);
