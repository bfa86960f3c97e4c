#include "platform/posix/retried_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int OpenAtRetrying(int directory, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = openat(directory, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int WriteAll(int fd, const void* bytes, std::size_t count, std::size_t& written) {
  written = 0;
  const char* p = static_cast<const char*>(bytes);
  while (written < count) {
    ssize_t n = write(fd, p + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Trying again could loop forever, so the caller must compare written with count to notice the
    // shortfall.
    if (n == 0) return 0;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

ssize_t ReadRetrying(int fd, void* buffer, std::size_t count) {
  ssize_t got;
  do {
    got = read(fd, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

int FlushRetrying(int fd) {
  int rc;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}
