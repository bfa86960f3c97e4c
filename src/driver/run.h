// The run: the log opened, the banner, then each part of the work list in
// turn (a directory, or the TIC files named in one): its lock, its TIC names
// in the order the directory search yields them, and for each one its status
// line, its ProcessTicFile call and what the speaker says of it; the
// directory's flush and its closing line. The run ends in one of the ways
// io_result.h gives (the exit statuses are the manual page's); an
// interrupt request ends it from its handler (platform/process.h), after the
// TIC file being replaced has its lines.
#pragma once

#include "driver/command_line.h"

[[noreturn]] void RunProgram(const CommandLine& line);
