// Test support: runs of the built norkel binary the way a user's script runs
// it: in a new session (no controlling terminal), no standard input, standard
// output and standard error captured. A NorkelCall (child_exec.h) says how;
// RunNorkel makes the whole run, StartNorkel one the test acts on while it
// goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "support/child_exec.h"
#include "support/console_text.h"
#include "support/scratch_dir.h"
#include "support/users.h"

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error: the console when there is no terminal
};

// A started run. One still going when the test is done with it is killed, so
// that a failed test leaves nothing behind.
class StartedRun {
 public:
  explicit StartedRun(const NorkelCall& call);
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  // To the run's process group: the program and any wrapper still there.
  void Signal(int sig) const;
  // Whether the run has ended; it is left to Finish to collect.
  bool Ended() const;
  bool EndsWithin(std::chrono::milliseconds limit) const;
  // Waits for the end.
  RunResult Finish();
  // Lets a run that a signal stopped go on, and waits for its end: SIGCONT
  // is sent again until it ends, since one sent while strace still carries
  // a stop to the run is lost, and the run may be stopped again later on.
  // One that has not ended within the poll limit is killed (status 137).
  RunResult ContinueToEnd();

  // Standard output and error so far; what a closed descriptor would have
  // captured stays empty, and an strace wrapper's own notes are cut out.
  std::string Out() const;
  std::string Err() const;
  std::string Console() const { return ConsoleAfterBanner(Err()); }

  enum class Shows { kExactly, kSomewhere };
  // Waits until the console after the banner is exactly text, or until
  // standard error holds it somewhere; false when the run ends first.
  bool WaitForConsole(const std::string& text, Shows shows = Shows::kExactly) const;
  // Waits until the program holds path open; false when the run ends first.
  bool WaitForOpenFile(const std::string& path) const;

 private:
  ScratchDir capture_;
  bool traced_;
  pid_t pid_;
};

StartedRun StartNorkel(const NorkelCall& call);
RunResult RunNorkel(const NorkelCall& call);

// Waits for pid and returns its exit status, or 128 + signal number.
int WaitStatus(pid_t pid);

// Of a child not yet waited for: whether it has ended (it is left to
// WaitStatus to collect), whether it holds path open now, and the wait
// until it does (false when it ends first).
bool ProcessEnded(pid_t pid);
bool ProcessHoldsOpenFile(pid_t pid, const std::string& path);
bool WaitForOpenFileOf(pid_t pid, const std::string& path);

// A run with a payload of many blocks: each TIC file names BIG.DAT, sparse,
// whose CRC the run computes once, in blocks, so that a test can stop the run
// in the middle of it (StoppedInPayload, traced_run.h).
void MakeBigPayloadRun(const std::string& dir);
