// The calls the POSIX realisation makes again when a signal cuts them short
// (EINTR), written once: an open, always close-on-exec, and a write of
// everything, where a write that takes only a part is followed by the rest.
// Async-signal-safe.
#pragma once

#include <sys/types.h>

#include <cstddef>

// openat with O_CLOEXEC added; the descriptor, or -1 with errno set.
int OpenAtRetrying(int directory, const char* name, int flags, mode_t mode = 0);

// Writes count bytes; written tells how many went. Returns 0, or the errno
// of the write that failed; a write that takes nothing ends it with 0.
int WriteAll(int fd, const void* bytes, std::size_t count, std::size_t& written);
