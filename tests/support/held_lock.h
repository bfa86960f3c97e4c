// Test support: the lock a run of norkel takes on its directory, held by the
// test itself. Close-on-exec, so that a run started meanwhile does not
// inherit (and so share) it. The test process is no NORKEL run, so a run
// that waits for it names it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "support/console_text.h"
#include "support/scratch_dir.h"

class HeldLock {
 public:
  explicit HeldLock(const std::string& dir)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool locked() const { return locked_; }
  // The waiting line of a run that meets the lock. The test process is the
  // run's own user's, so the run can see it holding the lock, and names it
  // unless it runs the run's program: under an emulator every process runs
  // the emulator's.
  static std::string WaitingLine() {
    if (!std::string(NORKEL_RUNNER).empty()) return kWaitingLine;
    std::string own = ReadWholeFile("/proc/self/comm");
    if (!own.empty() && own.back() == '\n') own.pop_back();
    return HolderWaitingLine(getpid(), own);
  }
  void Release() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool locked_ = false;
};
