#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_errors.h"

namespace {

ReadObserver readObserver = nullptr;

std::uint16_t LastError() {
  return DosErrorFromErrno(errno);
}

bool IsReadOnly(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::uint16_t HostOpenRead(const char* name, int& handle) {
  int fd = OpenRetrying(name, O_RDONLY | O_NOCTTY);
  if (fd < 0) return LastError();
  handle = fd;
  return 0;
}

std::uint16_t HostOpenDataRead(const char* name, int& handle, std::uint64_t& size) {
  int fd = OpenRetrying(name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return LastError();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  // Below the kernel's own read-ahead window the advice changes nothing but
  // costs a call per file.
  constexpr off_t kReadAheadWindow = 256 * 1024;
  if (st.st_size > kReadAheadWindow) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  size = static_cast<std::uint64_t>(st.st_size);
  handle = fd;
  return 0;
}

std::uint16_t HostCreate(const char* name, int& handle) {
  int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  if (fd >= 0) {
    handle = fd;
    return 0;
  }
  if (errno != EEXIST) return LastError();
  fd = OpenRetrying(name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  // A symbolic link at the name is refused as DOS refuses a file it may not replace.
  if (fd < 0) return errno == ELOOP ? kDosAccessDenied : LastError();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::uint16_t error = LastError();
    close(fd);
    return error;
  }
  if (S_ISREG(st.st_mode)) {
    if (IsReadOnly(st)) {
      close(fd);
      return kDosAccessDenied;
    }
    if (ftruncate(fd, 0) != 0) {
      std::uint16_t error = LastError();
      close(fd);
      return error;
    }
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  handle = fd;
  return 0;
}

std::uint16_t HostRead(int handle, void* buffer, std::size_t count, std::size_t& got) {
  ssize_t n;
  do {
    n = read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  std::uint16_t error = n < 0 ? LastError() : 0;
  got = n < 0 ? 0 : static_cast<std::size_t>(n);
  if (readObserver != nullptr) readObserver(count, got);
  return error;
}

void SetReadObserverForTests(ReadObserver observer) {
  readObserver = observer;
}

std::uint16_t HostWrite(int handle, const void* bytes, std::size_t count, std::size_t& written) {
  written = 0;
  const char* p = static_cast<const char*>(bytes);
  while (written < count) {
    ssize_t n = write(handle, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT) return 0;
      return LastError();
    }
    if (n == 0) return 0;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

std::uint16_t HostSync(int handle, bool& diskFull) {
  diskFull = false;
  int rc;
  do {
    rc = fsync(handle);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno == EINVAL || errno == EROFS) return 0;
  if (errno == ENOSPC || errno == EDQUOT) {
    diskFull = true;
    return 0;
  }
  return LastError();
}

std::uint16_t HostClose(int handle) {
  // After an interrupted close the descriptor is gone on Linux: no retry.
  if (close(handle) != 0 && errno != EINTR) return LastError();
  return 0;
}

std::uint16_t HostFileSize(int handle, std::uint64_t& size) {
  struct stat st;
  if (fstat(handle, &st) != 0) return LastError();
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

std::uint16_t HostFilePosition(int handle, std::uint64_t& position) {
  off_t at = lseek(handle, 0, SEEK_CUR);
  if (at < 0) return LastError();
  position = static_cast<std::uint64_t>(at);
  return 0;
}

std::uint16_t HostEraseCheck(const char* name) {
  struct stat st;
  if (lstat(name, &st) != 0) return LastError();
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (!S_ISLNK(st.st_mode) && IsReadOnly(st)) return kDosAccessDenied;
  return 0;
}

std::uint16_t HostErase(const char* name) {
  std::uint16_t error = HostEraseCheck(name);
  if (error != 0) return error;
  if (unlink(name) != 0) return LastError();
  return 0;
}

std::uint16_t HostRename(const char* oldName, const char* newName) {
  if (renameat2(AT_FDCWD, oldName, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without no-replace renames: a hard link fails atomically when
  // the new name exists, and the old name is then dropped.
  if (link(oldName, newName) != 0) return LastError();
  if (unlink(oldName) != 0) return LastError();
  return 0;
}

std::uint16_t HostRenameReplacing(const char* oldName, const char* newName) {
  if (rename(oldName, newName) != 0) return LastError();
  return 0;
}

void HostSyncCurrentDirectory() {
  // The run never changes directory, so one handle serves every flush.
  static int directory = -1;
  if (directory < 0) directory = OpenRetrying(".", O_RDONLY | O_DIRECTORY);
  if (directory >= 0) fsync(directory);
}
