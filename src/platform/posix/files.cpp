#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos_errors.h"
#include "platform/log_file.h"
#include "platform/posix/beneath.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/retried_calls.h"

namespace {

ReadObserver readObserver = nullptr;

// Room for a name of up to 255 bytes and its NUL.
constexpr std::size_t kNameRoom = 256;

// The extended attribute that holds a file's POSIX access ACL. Its value is
// handed on as the kernel gives it; no ACL library is needed for a copy.
constexpr char kAccessAcl[] = "system.posix_acl_access";
// The largest value an extended attribute may have (XATTR_SIZE_MAX).
constexpr std::size_t kAclRoom = 65536;

std::uint16_t LastError() {
  return DosErrorFromErrno(errno);
}

int Fd(HostHandle handle) {
  return static_cast<int>(handle);
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedSeconds = st.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
  stamp.changedSeconds = st.st_ctim.tv_sec;
  stamp.changedNanoseconds = st.st_ctim.tv_nsec;
  return stamp;
}

bool NoExtendedAttributes(int error) {
  return error == ENOTSUP || error == ENOSYS;
}

}  // namespace

std::uint16_t HostOpenRead(const char* name, HostHandle& handle, FileStamp& stamp) {
  int fd = OpenAtRetrying(AT_FDCWD, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return errno == ELOOP ? kDosAccessDenied : LastError();
  // The lease comes before the stamp, so that every write after the stamp
  // breaks it. EACCES (not the owner), EINVAL and ENOSYS (no leases here, as
  // on NFS) leave the stamp's checks alone to find a change.
  bool leased = fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (!leased && errno == EAGAIN) {
    close(fd);
    return kDosSharingViolation;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  // The run's log, reached where the search could not tell it, is no TIC file.
  if (IsLogFile(st.st_dev, st.st_ino)) {
    close(fd);
    return kDosFileNotFound;
  }
  stamp = StampOf(st);
  stamp.leased = leased;
  handle = fd;
  return 0;
}

std::uint16_t HostOpenDataRead(const char* name, HostHandle& handle, FileStamp& stamp) {
  constexpr int kFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  int error = OpenBeneath(AT_FDCWD, name, kFlags, fd);
  if (error == ENOENT) {
    char found[kNameRoom];
    std::uint16_t lookup = ResolveDosName(name, found, sizeof found);
    if (lookup != 0) return lookup;
    error = OpenBeneath(AT_FDCWD, found, kFlags, fd);
  }
  if (error != 0) return DosErrorFromDataErrno(error);
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  // Nor is the run's log a data file, by whatever name it is reached.
  if (!known || !S_ISREG(st.st_mode) || IsLogFile(st.st_dev, st.st_ino)) {
    const std::uint16_t failure = known ? kDosFileNotFound : LastError();
    close(fd);
    return failure;
  }
  stamp = StampOf(st);
  handle = fd;
  // Below the kernel's own read-ahead window the advice changes nothing but
  // costs a call per file.
  constexpr std::uint64_t kReadAheadWindow = 256 * 1024;
  if (stamp.size > kReadAheadWindow) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

std::uint16_t HostStampOf(const char* name, FileStamp& stamp) {
  struct stat st;
  if (stat(name, &st) != 0) return LastError();
  stamp = StampOf(st);
  return 0;
}

std::uint16_t HostCreate(const char* name, HostHandle& handle) {
  // Usually nothing stands at the name; when something does, it goes, and a
  // name that someone fills again at once is given up on.
  constexpr int kTries = 3;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    int fd =
        OpenAtRetrying(AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd >= 0) {
      handle = fd;
      return 0;
    }
    if (errno != EEXIST) return LastError();
    if (unlink(name) != 0 && errno != ENOENT) return LastError();
  }
  return kDosAccessDenied;
}

std::uint16_t HostRead(HostHandle hostHandle, void* buffer, std::size_t count, std::size_t expected,
                       std::size_t& got) {
  const int handle = Fd(hostHandle);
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

std::uint16_t HostSeek(HostHandle hostHandle, std::uint64_t offset) {
  const int handle = Fd(hostHandle);
  if (lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return LastError();
  return 0;
}

std::uint16_t HostWrite(HostHandle hostHandle, const void* bytes, std::size_t count,
                        std::size_t& written) {
  const int handle = Fd(hostHandle);
  int error = WriteAll(handle, bytes, count, written);
  // A full disk, a full quota and a file-size limit (with SIGXFSZ ignored)
  // all end the write short, as a full disk does on DOS.
  if (error == 0 || IsDiskFullErrno(error)) return 0;
  return DosErrorFromErrno(error);
}

std::uint16_t HostSync(HostHandle hostHandle, bool& diskFull) {
  const int handle = Fd(hostHandle);
  diskFull = false;
  int rc;
  do {
    rc = fsync(handle);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno == EINVAL || errno == EROFS) return 0;
  if (IsDiskFullErrno(errno)) {
    diskFull = true;
    return 0;
  }
  return LastError();
}

std::uint16_t HostClose(HostHandle hostHandle) {
  const int handle = Fd(hostHandle);
  // After an interrupted close the descriptor is gone on Linux: no retry.
  if (close(handle) != 0 && errno != EINTR) return LastError();
  return 0;
}

// What is left unseen: a writer that held no descriptor during the run and
// rewrote the file to the same size within one tick of the file system's
// clock, and whatever happens between these checks and the rename that
// follows them.
std::uint16_t HostCheckReplaceable(HostHandle hostHeldHandle, const char* name,
                                   const FileStamp& atOpen, FileAttributes& attributes) {
  const int heldHandle = Fd(hostHeldHandle);
  struct stat held;
  if (fstat(heldHandle, &held) != 0 || held.st_nlink == 0) return kDosFileNotFound;
  FileStamp now = StampOf(held);
  if (!SameFileUnchanged(now, atOpen)) return kDosFileNotFound;
  // A lease being broken reports the type it is broken to: another process
  // is opening the file for writing.
  if (atOpen.leased && fcntl(heldHandle, F_GETLEASE) != F_RDLCK) return kDosFileNotFound;
  // statx, a call of its own kind, so that strace can slow this check alone.
  struct statx named;
  if (statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &named) != 0)
    return errno == ENOENT ? kDosFileNotFound : LastError();
  if (!S_ISREG(named.stx_mode) || named.stx_ino != held.st_ino ||
      makedev(named.stx_dev_major, named.stx_dev_minor) != held.st_dev)
    return kDosFileNotFound;
  if ((held.st_mode & S_IWUSR) == 0) return kDosAccessDenied;
  attributes.permissions = held.st_mode & 0777;
  attributes.owner = held.st_uid;
  attributes.group = held.st_gid;
  return 0;
}

std::uint16_t HostRemove(const char* name) {
  if (unlink(name) != 0) return LastError();
  return 0;
}

void HostMakePrivate(const char* name) {
  int fd = OpenAtRetrying(AT_FDCWD, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, 0600);
  close(fd);
}

namespace {

// The access ACL of the file held as fromHandle, or none, given to handle.
std::uint16_t GiveAccessAcl(int handle, int fromHandle) {
  static unsigned char acl[kAclRoom];
  ssize_t size = fgetxattr(fromHandle, kAccessAcl, acl, sizeof acl);
  if (size >= 0) {
    if (fsetxattr(handle, kAccessAcl, acl, static_cast<std::size_t>(size), 0) == 0) return 0;
    return NoExtendedAttributes(errno) ? 0 : LastError();
  }
  if (NoExtendedAttributes(errno)) return 0;
  if (errno != ENODATA) return LastError();
  // An ACL the new file took from the directory's default ACL would give
  // access that the file it replaces did not.
  if (fremovexattr(handle, kAccessAcl) == 0 || errno == ENODATA || NoExtendedAttributes(errno))
    return 0;
  return LastError();
}

}  // namespace

std::uint16_t HostGiveAttributes(HostHandle hostHandle, HostHandle hostFromHandle,
                                 const FileAttributes& attributes) {
  const int handle = Fd(hostHandle);
  const int fromHandle = Fd(hostFromHandle);
  struct stat st;
  if (fstat(handle, &st) != 0) return LastError();
  if (st.st_uid != attributes.owner || st.st_gid != attributes.group) {
    // An ordinary user may still hand the file to one of its own groups.
    int rc = fchown(handle, attributes.owner, attributes.group);
    if (rc != 0 && st.st_gid != attributes.group)
      rc = fchown(handle, static_cast<uid_t>(-1), attributes.group);
    (void)rc;
  }
  std::uint16_t aclFailure = GiveAccessAcl(handle, fromHandle);
  if (aclFailure != 0) return aclFailure;
  // After the ACL, whose mask the group bits are: the same bits keep it.
  fchmod(handle, attributes.permissions);
  return 0;
}

std::uint16_t HostRenameReplacing(const char* oldName, const char* newName, HostHandle&) {
  if (rename(oldName, newName) != 0) return LastError();
  return 0;
}
