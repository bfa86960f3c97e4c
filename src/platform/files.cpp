#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/dos_errors.h"
#include "platform/dos_names.h"

namespace {

ReadObserver readObserver = nullptr;

// Room for a name of up to 255 bytes and its NUL.
constexpr std::size_t kNameRoom = 256;

std::uint16_t LastError() {
  return DosErrorFromErrno(errno);
}

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens without waiting, then admits only a regular file; missing tells
// whether the name (or a directory on its way) does not exist.
std::uint16_t OpenRegular(const char* name, int flags, int& handle, std::uint64_t& size,
                          FileIdentity& identity, bool& missing) {
  int fd = OpenRetrying(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | flags);
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return errno == ELOOP && (flags & O_NOFOLLOW) ? kDosAccessDenied : LastError();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  handle = fd;
  return 0;
}

}  // namespace

std::uint16_t HostOpenRead(const char* name, int& handle, std::uint64_t& size,
                           FileIdentity& identity) {
  bool missing;
  return OpenRegular(name, O_NOFOLLOW, handle, size, identity, missing);
}

std::uint16_t HostOpenDataRead(const char* name, int& handle, std::uint64_t& size) {
  bool missing;
  FileIdentity identity;
  std::uint16_t error = OpenRegular(name, 0, handle, size, identity, missing);
  if (missing) {
    char found[kNameRoom];
    if (ResolveDosName(name, found, sizeof found) != 0) return kDosFileNotFound;
    error = OpenRegular(found, 0, handle, size, identity, missing);
  }
  if (error != 0) return error;
  // Below the kernel's own read-ahead window the advice changes nothing but
  // costs a call per file.
  constexpr std::uint64_t kReadAheadWindow = 256 * 1024;
  if (size > kReadAheadWindow) posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

std::uint16_t HostCreate(const char* name, int& handle) {
  // Usually nothing stands at the name; when something does, it goes, and a
  // name that someone fills again at once is given up on.
  constexpr int kTries = 3;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd >= 0) {
      handle = fd;
      return 0;
    }
    if (errno != EEXIST) return LastError();
    if (unlink(name) != 0 && errno != ENOENT) return LastError();
  }
  return kDosAccessDenied;
}

std::uint16_t HostRead(int handle, void* buffer, std::size_t count, std::size_t expected,
                       std::size_t& got) {
  got = 0;
  char* p = static_cast<char*>(buffer);
  if (expected > count) expected = count;
  for (;;) {
    ssize_t n = read(handle, p + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (readObserver != nullptr) readObserver(count - got, n < 0 ? 0 : static_cast<std::size_t>(n));
    if (n < 0) return LastError();
    got += static_cast<std::size_t>(n);
    if (n == 0 || got >= expected) return 0;
  }
}

void SetReadObserverForTests(ReadObserver observer) {
  readObserver = observer;
}

std::uint16_t HostRewind(int handle) {
  if (lseek(handle, 0, SEEK_SET) != 0) return LastError();
  return 0;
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

// statx rather than lstat: the erase check is then a call of a kind of its
// own, which strace can make fail alone, whatever the C library's stat uses.
std::uint16_t HostEraseCheck(const char* name, FileAttributes* attributes,
                             const FileIdentity* expected) {
  struct statx st;
  if (statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW,
            STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO, &st) != 0)
    return LastError();
  if (expected != nullptr && (!S_ISREG(st.stx_mode) || st.stx_ino != expected->inode ||
                              makedev(st.stx_dev_major, st.stx_dev_minor) != expected->device))
    return kDosFileNotFound;
  if (S_ISDIR(st.stx_mode)) return kDosAccessDenied;
  if (!S_ISLNK(st.stx_mode) && (st.stx_mode & S_IWUSR) == 0) return kDosAccessDenied;
  if (attributes != nullptr) {
    attributes->permissions = st.stx_mode & 0777;
    attributes->owner = st.stx_uid;
    attributes->group = st.stx_gid;
  }
  return 0;
}

std::uint16_t HostRemove(const char* name) {
  if (unlink(name) != 0) return LastError();
  return 0;
}

void HostMakePrivate(const char* name) {
  int fd = OpenRetrying(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, 0600);
  close(fd);
}

void HostGiveAttributes(int handle, const FileAttributes& attributes) {
  struct stat st;
  if (fstat(handle, &st) != 0) return;
  if (st.st_uid != attributes.owner || st.st_gid != attributes.group) {
    // An ordinary user may still hand the file to one of its own groups.
    int rc = fchown(handle, attributes.owner, attributes.group);
    if (rc != 0 && st.st_gid != attributes.group)
      rc = fchown(handle, static_cast<uid_t>(-1), attributes.group);
    (void)rc;
  }
  if ((st.st_mode & 0777) != attributes.permissions) fchmod(handle, attributes.permissions);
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
