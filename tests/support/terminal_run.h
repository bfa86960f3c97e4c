// Test support: a run of norkel on a pseudo-terminal, its controlling
// terminal, so that the console is the terminal and not standard error.
#pragma once

#include <string>

#include "support/norkel_run.h"

struct TerminalRun {
  int status = -1;
  std::string screen;  // what the terminal received, byte for byte
  std::string out;     // standard output, a file
  std::string err;     // standard error, a file
};

TerminalRun RunOnTerminal(const NorkelCall& call);
