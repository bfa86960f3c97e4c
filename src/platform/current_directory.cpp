#include "platform/current_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#include "platform/process.h"

namespace {

// One handle serves the lock and every flush: the run never changes directory
// once it has started.
int directory = -1;
volatile std::sig_atomic_t changed = 0;

int Directory() {
  if (directory < 0) {
    do {
      directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (directory < 0 && errno == EINTR);
  }
  return directory;
}

// One ask for the lock, without waiting.
DirectoryLock TryLock(int fd) {
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return DirectoryLock::Held;
  return errno == EWOULDBLOCK ? DirectoryLock::Busy : DirectoryLock::Unsupported;
}

}  // namespace

DirectoryLock HostTryLockCurrentDirectory() {
  int fd = Directory();
  // A directory that cannot be opened cannot be searched either; the search
  // reports that.
  if (fd < 0) return DirectoryLock::Unsupported;
  return TryLock(fd);
}

// The lock is asked for again and again rather than waited for in the host:
// a blocking wait would let a Ctrl-C that comes just before it go unseen,
// while a pause (which a signal always cuts short) only delays it. A lock that
// the host stops supporting while we wait is given up on.
bool HostWaitForDirectoryLock() {
  constexpr long kPauseNanoseconds = 50 * 1000 * 1000;
  for (;;) {
    if (BreakRequested) return false;
    if (TryLock(Directory()) != DirectoryLock::Busy) return true;
    struct timespec pause = {0, kPauseNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

void HostNoteDirectoryChanged() {
  Directory();
  changed = 1;
}

void HostFlushDirectory() {
  if (!changed || directory < 0) return;
  changed = 0;
  fsync(directory);
}
