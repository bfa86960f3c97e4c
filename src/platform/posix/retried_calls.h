// The calls the POSIX realisation makes again when a signal cuts them short
// (EINTR), written once: an open, always close-on-exec, a read, a write of
// everything, where a write that takes only a part is followed by the rest,
// and a flush to stable storage. Async-signal-safe.
#pragma once

#include <sys/types.h>

#include <cstddef>

// openat with O_CLOEXEC added; the descriptor, or -1 with errno set.
int OpenAtRetrying(int directory, const char* name, int flags, mode_t mode = 0);

// read: the bytes read, 0 at the end, or -1 with errno set.
ssize_t ReadRetrying(int fd, void* buffer, std::size_t count);

// Writes count bytes; written tells how many went. Returns 0, or the errno
// of the write that failed; a write that takes nothing ends it with 0.
int WriteAll(int fd, const void* bytes, std::size_t count, std::size_t& written);

// fsync: 0, or the errno of its failure. A file that cannot be flushed (a
// device, a file system without the call: EINVAL; a read-only one: EROFS)
// has nothing to flush: 0.
int FlushRetrying(int fd);
