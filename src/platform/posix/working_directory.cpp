/*
 * Opens a directory as a handle, enters it later with fchdir and closes it. Opening also checks
 * search permission, so a directory that may not be entered is refused before the handle is given
 * out.
 */
#include "platform/working_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/errno_to_dos.h"
#include "platform/posix/retried_calls.h"

namespace {

std::uint16_t Failure(int error, const char*& hostMessage) {
  hostMessage = strerror(error);
  return DosErrorFromPathErrno(error);
}

}  // namespace

std::uint16_t HostOpenWorkDirectory(const char* path, HostHandle& handle,
                                    const char*& hostMessage) {
  // O_PATH asks for no read permission on the directory itself, and O_DIRECTORY refuses anything
  // else.
  int fd = OpenAtRetrying(AT_FDCWD, path, O_PATH | O_DIRECTORY);
  if (fd < 0) return Failure(errno, hostMessage);
  // Entering it needs the right to search it, as a change of directory does.
  if (faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    return Failure(error, hostMessage);
  }
  handle = fd;
  return 0;
}

std::uint16_t HostEnterWorkDirectory(HostHandle handle) {
  if (fchdir(static_cast<int>(handle)) != 0) return DosErrorFromErrno(errno);
  return 0;
}

void HostCloseWorkDirectory(HostHandle handle) {
  close(static_cast<int>(handle));
}
