/*
 * Writes a whole buffer through repeated write calls, moving on by what each one took and
 * repeating those that a signal interrupted.
 */
#include "platform/posix/write_all.h"

#include <errno.h>
#include <unistd.h>

int WriteAll(int fd, const void* bytes, std::size_t count, std::size_t& written) {
  written = 0;
  const char* p = static_cast<const char*>(bytes);
  while (written < count) {
    ssize_t n = write(fd, p + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}
