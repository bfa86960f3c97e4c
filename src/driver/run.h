// The run: every directory named checked, the log opened, the banner, then
// for each directory in turn (or the current one): its lock, the collection
// of every TIC name (in the order the directory search yields them), one
// status line, one ProcessTicFile call and, where reports are wanted, one
// report line per name, and the closing line.
//
// Every way a run ends:
// - before it begins (main.cpp, OpenDirectories, OpenReports): help or
//   version (0), a usage error (64), a directory that cannot be entered or a
//   log that cannot be opened (its code); nothing is open yet to let go of;
// - after the last directory, EndRun: the code of the first failure of the
//   run; else, for a check that found a TIC file to rewrite, 65; else 0;
// - a checked operation that failed, FatalStop (io_result.h): the fatal report
//   and its code, 203 when memory ran out for a table or a line;
// - StopRun (io_result.h): the break key, acted on by the console after a
//   write, during the lock's wait or between two blocks of a CRC (255), and no
//   memory for the CRC's buffer (1);
// - the operating system's interrupt request, from its signal handler
//   (platform/process.h): 255, after a replacement in progress.
// All but the first tear down the same way: the console closed, the handlers
// gone, the directory flushed; those that stop early also write the
// directory's stop line where reports go (the handler does the
// async-signal-safe part of that itself).
#pragma once

#include "driver/command_line.h"

[[noreturn]] void RunProgram(const CommandLine& line);
