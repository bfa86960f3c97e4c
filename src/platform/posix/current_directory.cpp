#include "platform/current_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/dos_errors.h"
#include "platform/posix/directory_handle.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/lock_holder.h"
#include "platform/posix/own_files.h"
#include "platform/posix/retried_calls.h"

namespace {

int directory = -1;
bool mayCreate = true;
// The lock file's handle, once the directory's own lock proved unsupported.
int lockFile = -1;
volatile std::sig_atomic_t changed = 0;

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
DirectoryLock TryLockFile(int dir, DosError& failure) {
  if (lockFile < 0) {
    int fd = OpenAtRetrying(dir, kLockFileName,
                            O_RDWR | (mayCreate ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                            0600);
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
    NoteOwnFile(st.st_dev, st.st_ino);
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

DosError HostOpenCurrentDirectory() {
  if (directory >= 0) return kDosNoError;
  directory = OpenAtRetrying(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY);
  return directory < 0 ? DosErrorFromErrno(errno) : kDosNoError;
}

int HostDirectoryDescriptor(DosError& failure) {
  failure = HostOpenCurrentDirectory();
  return directory;
}

void HostLockCreatesNothing() {
  mayCreate = false;
}

DirectoryLock HostTryLockCurrentDirectory(DosError& failure) {
  int rc;
  do {
    rc = flock(directory, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return DirectoryLock::Held;
  if (errno == EWOULDBLOCK) return DirectoryLock::Busy;
  if (!LockUnsupported(errno)) return Failure(failure);
  return TryLockFile(directory, failure);
}

// The lock asked for last is the directory's own (flock) or NORKEL.LCK's
// (an open-file-description lock, as a NORKEL run takes it, or a record
// lock of another program's).
LockHolder HostLockHolder() {
  const bool onFile = lockFile >= 0;
  return FindLockHolder(onFile ? lockFile : directory,
                        onFile ? LockKind::kRecord : LockKind::kFlock);
}

void HostReleaseDirectory() {
  ForgetDosNames();
  ForgetOwnFiles();
  ForgetDirectoryAcl();
  for (int* fd : {&lockFile, &directory}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void HostNoteDirectoryChanged() {
  changed = 1;
}

DosError HostFlushDirectory() {
  if (!changed || directory < 0) return kDosNoError;
  const int error = FlushRetrying(directory);
  // Only once flushed: a signal that ends the run before then flushes it too.
  changed = 0;
  return error == 0 ? kDosNoError : DosErrorFromErrno(error);
}
