// The one way the platform hands bytes to a descriptor: a write that takes
// only a part is followed by the rest, and a write cut short by a signal is
// made again. Async-signal-safe.
#pragma once

#include <cstddef>

// Writes count bytes; written tells how many went. Returns 0, or the errno
// of the write that failed; a write that takes nothing ends it with 0.
int WriteAll(int fd, const void* bytes, std::size_t count, std::size_t& written);
