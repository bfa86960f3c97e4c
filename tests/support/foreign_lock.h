// Test support: a directory's lock held by a process of another user, as
// anyone who may read an inbound can hold it: flock(1), run as that user
// through setpriv, sharing the lock (flock -s) while its command sleeps. The
// holder has a process group of its own, which is killed as the test leaves.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/scratch_dir.h"

class ForeignLock {
 public:
  // Returns once the lock is held, or once the holder has given up. A name
  // other than flock's runs flock through a symbolic link of that name, so
  // that it is the holder's command name ("norkel", say).
  ForeignLock(const std::string& dir, unsigned user, const std::string& name = "flock");
  ~ForeignLock();
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

  bool held() const { return held_; }
  // The process that took the lock: flock itself, which setpriv became.
  pid_t process() const { return pid_; }

 private:
  std::unique_ptr<ScratchDir> link_;
  pid_t pid_ = -1;
  bool held_ = false;
};
