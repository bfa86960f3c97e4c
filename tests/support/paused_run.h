// Test support: a run of the built binary that strace stops (SIGSTOP) right
// after its first flush, which is the flush of NORKEL.TM! before the checks
// that decide whether the TIC file may be replaced. A test changes the
// directory while the run stands still there, then lets it go on: the
// moment is the same on every machine, with no sleep to guess.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/norkel_run.h"

class PausedRun {
 public:
  // Starts norkel in dir under strace, with strace's further injections
  // (such as "flock:error=ENOLCK"), behind the command words of wrapper
  // (setpriv, say).
  PausedRun(const std::string& dir, const std::vector<std::string>& injections = {},
            const std::vector<std::string>& wrapper = {});
  ~PausedRun();
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;

  // Waits until the run stands still after the flush; false when it ended
  // first or did not get there in time.
  bool WaitUntilPaused();
  // Whether the flush that stopped the run was NORKEL.TM!'s.
  bool PausedAtTheTempFlush() const;
  // Lets the run go on and waits for its end.
  RunResult Finish();

 private:
  ScratchDir capture_;
  pid_t pid_;
};
