#include "platform/current_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "platform/dos_errors.h"
#include "platform/handler_reach.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/directory_handle.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/lock_holder.h"
#include "platform/posix/own_files.h"
#include "platform/posix/retried_calls.h"

namespace {

constexpr char kLockFileName[] = "NORKEL.LCK";

// The failures of flock that say the file system has no such locks (network
// and FUSE file systems), rather than that the lock is busy or broken.
bool LockUnsupported(int error) {
  return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

DirectoryLock Failure(DosError& failure, DosError code) {
  failure = code;
  return DirectoryLock::Failed;
}

DirectoryLock Failure(DosError& failure) {
  return Failure(failure, DosErrorFromErrno(errno));
}

// An open-file-description lock on NORKEL.LCK: it goes with this descriptor
// alone, as the directory's own lock does.
DirectoryLock TryLockFile(HostDirectory& directory, DosError& failure) {
  int& lockFile = directory.facts.lockFile;
  if (lockFile < 0) {
    const int create = directory.mayCreate ? O_CREAT : 0;
    int fd = OpenAtRetrying(Fd(directory.handle), kLockFileName,
                            O_RDWR | create | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    // A link or anything but a regular file planted at the name is refused,
    // and so is a file that another user could hold the lock of without end:
    // one that is theirs, a hard link to one, or one that anyone but its
    // owner may open (a read lock needs no more than reading).
    if (fd < 0) return errno == ELOOP ? Failure(failure, kDosAccessDenied) : Failure(failure);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      close(fd);
      return Failure(failure, kDosAccessDenied);
    }
    NoteOwnFile(directory, st.st_dev, st.st_ino);
    lockFile = fd;
  }
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  int rc;
  do {
    rc = fcntl(lockFile, F_OFD_SETLK, &range);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return DirectoryLock::Held;
  if (errno == EAGAIN || errno == EACCES) return DirectoryLock::Busy;
  return Failure(failure);
}

}  // namespace

DosError HostOpenCurrentDirectory(HostDirectory& directory) {
  if (directory.handle != kNoHandle) return kDosNoError;
  const int fd = OpenAtRetrying(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return DosErrorFromErrno(errno);
  directory.handle = fd;
  handlerReach.directoryFd = fd;
  return kDosNoError;
}

int HostDirectoryDescriptor(HostDirectory& directory, DosError& failure) {
  failure = HostOpenCurrentDirectory(directory);
  return failure ? -1 : Fd(directory.handle);
}

DirectoryLock HostTryLockCurrentDirectory(HostDirectory& directory, DosError& failure) {
  int rc;
  do {
    rc = flock(Fd(directory.handle), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return DirectoryLock::Held;
  if (errno == EWOULDBLOCK) return DirectoryLock::Busy;
  if (!LockUnsupported(errno)) return Failure(failure);
  return TryLockFile(directory, failure);
}

// The lock asked for last is the directory's own (flock) or NORKEL.LCK's
// (an open-file-description lock, as a NORKEL run takes it, or a record
// lock of another program's).
LockHolder HostLockHolder(const HostDirectory& directory) {
  const int lockFile = directory.facts.lockFile;
  const bool onFile = lockFile >= 0;
  return FindLockHolder(onFile ? lockFile : Fd(directory.handle),
                        onFile ? LockKind::kRecord : LockKind::kFlock);
}

void HostReleaseDirectory(HostDirectory& directory) {
  ForgetDosNames(directory);
  ReleaseIdentities(directory.facts.own);
  // The handler's copy goes first: it must never flush a number reused.
  handlerReach.directoryFd = -1;
  handlerReach.directoryChanged = 0;
  if (directory.facts.lockFile >= 0) close(directory.facts.lockFile);
  if (directory.handle != kNoHandle) close(Fd(directory.handle));
  directory.handle = kNoHandle;
  directory.facts = DirectoryFacts{};
}

void HostNoteDirectoryChanged(HostDirectory&) {
  handlerReach.directoryChanged = 1;
}

DosError HostFlushDirectory(HostDirectory& directory) {
  if (!handlerReach.directoryChanged || directory.handle == kNoHandle) return kDosNoError;
  const int error = FlushRetrying(Fd(directory.handle));
  // Only once flushed: a signal that ends the run before then flushes it too.
  handlerReach.directoryChanged = 0;
  return error == 0 ? kDosNoError : DosErrorFromErrno(error);
}

void HostFlushDirectoryFromSignal() {
  const int fd = handlerReach.directoryFd;
  if (handlerReach.directoryChanged && fd >= 0) static_cast<void>(FlushRetrying(fd));
}
