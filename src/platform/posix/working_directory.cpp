#include "platform/working_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptor.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/retried_calls.h"

DosError HostOpenWorkDirectory(const char* path, HostHandle& handle) {
  int fd = OpenAtRetrying(AT_FDCWD, path, O_PATH | O_DIRECTORY);
  if (fd < 0) return DosErrorFromPathErrno(errno);
  // Entering it needs the right to search it, as a change of directory does.
  if (faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    close(fd);
    return DosErrorFromPathErrno(error);
  }
  handle = fd;
  return kDosNoError;
}

bool HostIsFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

void HostWorkDirectoryIdentity(HostHandle handle, std::uint64_t& device, std::uint64_t& inode) {
  struct stat st = {};
  (void)fstat(Fd(handle), &st);
  device = st.st_dev;
  inode = st.st_ino;
}

DosError HostEnterWorkDirectory(HostHandle handle) {
  if (fchdir(Fd(handle)) != 0) return DosErrorFromErrno(errno);
  return kDosNoError;
}

void HostCloseWorkDirectory(HostHandle handle) {
  close(Fd(handle));
}
