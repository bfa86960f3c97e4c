// Test support: a run of norkel on a pseudo-terminal, its controlling
// terminal, so that the console is the terminal and not standard error.
#pragma once

#include <string>
#include <vector>

#include "support/norkel_run.h"

struct TerminalRun {
  int status = -1;
  std::string screen;  // what the terminal received, byte for byte
  std::string out;     // standard output, a file
  std::string err;     // standard error, a file
};

// Runs norkel in dir with args, the environment changed by the entries
// ("NAME=VALUE" sets, a bare "NAME" removes) and the command words of
// argvPrefix in front.
TerminalRun RunNorkelOnTerminal(const std::string& dir, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment,
                                const std::vector<std::string>& argvPrefix = {});
