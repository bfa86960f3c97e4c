// The run: every directory named checked, the log opened, the banner, then
// for each directory in turn (or the current one): its lock, the collection
// of every TIC name (in the order the directory search yields them), one
// status line, one ProcessTicFile call and, where reports are wanted, one
// report line per name, and the closing line. The exit status: the code of
// the first failure of the run; else, for a check that found a TIC file to
// rewrite, 65; else 0.
#pragma once

#include "driver/command_line.h"

[[noreturn]] void RunProgram(const CommandLine& line);
