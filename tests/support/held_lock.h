// Test support: the lock a run of norkel takes on its directory, held by the
// test itself. Close-on-exec, so that a run started meanwhile does not
// inherit (and so share) it. The test process is no NORKEL run, so a run
// that waits for it names it where it can tell.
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
  // The waiting line of a run that meets the lock. A run takes a holder
  // that goes by its own command name for a NORKEL run, and under an
  // emulator every program goes by the emulator's.
  static std::string WaitingLine() {
    std::string own = ReadWholeFile("/proc/self/comm");
    if (!own.empty() && own.back() == '\n') own.pop_back();
    std::string program = NORKEL_RUNNER;
    program = program.empty() ? NORKEL_BINARY : program.substr(0, program.find(' '));
    // The kernel keeps 15 bytes of the program file's name.
    program = program.substr(program.rfind('/') + 1).substr(0, 15);
    return own == program ? kWaitingLine : HolderWaitingLine(getpid(), own);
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
