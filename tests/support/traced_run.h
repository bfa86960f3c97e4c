// Test support: runs under strace, which makes a host call fail, stops a run
// (SIGSTOP) at a chosen call, or logs the calls a run makes; a test acts
// at a moment the log or the stop names, the same on every machine, with
// no sleep to guess. Tests that use them need StraceMissing() (needs.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/norkel_run.h"

// The command words that put a run under strace, its log thrown away, with
// the given options (a fault to inject: "-e", "inject=read:error=EIO").
std::vector<std::string> UnderStrace(const std::vector<std::string>& options);

// The call put under strace -f -y with its log at log, as TracedRun puts
// it, for a run that is started otherwise (on a terminal, say).
NorkelCall WithStrace(NorkelCall call, const std::string& log, std::string traced,
                      const std::vector<std::string>& injections = {},
                      const std::vector<std::string>& paths = {});

// The process whose call an strace -f log shows first: the traced program
// (its emulator's process, where there is one), never strace; -1 while the
// log shows no call.
pid_t TracedProgram(const std::string& log);

// How often the run of an strace -f log has been stopped by SIGSTOP: a
// thread that took the signal and then stopped. Only then does SIGCONT
// reach it; the other threads' stops are the same stop.
int CountStops(const std::string& log);

// The lines of an strace log (strace -o) that are calls of one of the given
// kinds and hold every one of the given texts (a quoted name, a flag, ...).
int CountCalls(const std::string& log, const std::vector<std::string>& calls,
               const std::vector<std::string>& holding = {});

// A run under strace -f -y whose log the test reads while the run goes:
// the calls named in traced ("flock,fsync") and every signal are logged, and
// the injections made ("flock:error=ENOLCK", "fsync:signal=SIGSTOP:when=1"),
// where the calls are made on one of the paths given, if any (strace -P).
class TracedRun {
 public:
  TracedRun(NorkelCall call, const std::string& traced,
            const std::vector<std::string>& injections = {},
            const std::vector<std::string>& paths = {});

  std::string Log() const;
  // Waits until done holds for the log; false when the run ends first.
  bool WaitForLog(const std::function<bool(const std::string& log)>& done) const;
  // Waits until strace has stopped the run so many times in all (a signal
  // injected as SIGSTOP); false when the run ends first.
  bool WaitForStops(int times) const;
  StartedRun& run() { return run_; }
  // To the traced program alone, which strace hands it on to: sent to the
  // run's process group it would reach strace too. False when the log
  // shows no call yet.
  bool SignalProgram(int sig) const;
  // Lets a stopped run go on and waits for its end.
  RunResult Finish();

 private:
  ScratchDir logs_;
  StartedRun run_;
};

// A run that strace stops right after its first flush, which is the flush of
// NORKEL.TM! before the checks that decide whether the TIC file may be
// replaced. A test changes the directory while the run stands still there,
// then lets it go on.
class PausedRun : public TracedRun {
 public:
  explicit PausedRun(NorkelCall call, const std::vector<std::string>& injections = {});

  // Waits until the run stands still after the flush; false when it ended
  // first or did not get there in time.
  bool WaitUntilPaused() const;
  // Whether the flush that stopped the run was NORKEL.TM!'s.
  bool PausedAtTheTempFlush() const;
};

// A run that strace stops in the middle of a payload's CRC: right after its
// read of the given block of the payload at path (which holds more blocks
// than that). A test acts while the run stands there (signals it, changes
// the directory), then lets it go on.
class StoppedInPayload : public TracedRun {
 public:
  StoppedInPayload(NorkelCall call, const std::string& payload, int block = 2);

  // Waits until the run stands at that read; false when it ended first.
  bool WaitUntilStopped() const { return WaitForStops(1); }
  // How many reads of the payload the log shows so far.
  int PayloadReads() const;

 private:
  std::string payload_;
};
