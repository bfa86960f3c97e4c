// Test support: a run of norkel on a pseudo-terminal, its controlling
// terminal, so that the console is the terminal and not standard error.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/norkel_run.h"

struct TerminalRun {
  int status = -1;
  std::string screen;  // what the terminal received, byte for byte
  std::string out;     // standard output, a file
  std::string err;     // standard error, a file
};

// The terminal passes the run's bytes on as written (no CR put before an
// LF). With keys, Ctrl-C typed on it sends SIGINT, the output not yet read is
// kept (NOFLSH), and what is typed is echoed when echo is set, a control
// character as "^C" when echoControls is set too.
struct TerminalModes {
  bool keys = false;
  bool echo = false;
  bool echoControls = false;
};

// A run on a terminal that the test types on while it goes. One still going
// when the test is done with it is killed.
class StartedTerminalRun {
 public:
  explicit StartedTerminalRun(const NorkelCall& call, TerminalModes modes = TerminalModes());
  ~StartedTerminalRun();
  StartedTerminalRun(const StartedTerminalRun&) = delete;
  StartedTerminalRun& operator=(const StartedTerminalRun&) = delete;

  // As typed on the terminal's keyboard.
  void Type(const std::string& keys) const;
  // To the program itself, as kill(1) sends it.
  void Signal(int sig) const;
  bool Ended() const;
  // Reads the screen to the end of the run and waits for it.
  TerminalRun Finish();
  // Lets a run that a signal stopped (under strace) go on, as
  // StartedRun::ContinueToEnd does, reading the screen meanwhile, and waits
  // for its end. One that has not ended within the poll limit is killed.
  TerminalRun ContinueToEnd();

 private:
  // Reads what the terminal has received into screen, waiting for it at
  // most waitMs milliseconds (-1: as long as it takes); true once the run
  // has closed its side.
  bool ReadScreen(std::string& screen, int waitMs) const;
  TerminalRun Collect(std::string screen);

  ScratchDir capture_;
  int master_ = -1;
  pid_t pid_ = -1;
};

TerminalRun RunOnTerminal(const NorkelCall& call);
