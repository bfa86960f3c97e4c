// The run's failures and the ways it ends. Every module returns its failures
// as DOS numbers; the driver notes the first one a run went on after
// (NoteRunFailure, in its RunState), which becomes the status of a run that
// otherwise ends normally, and the driver alone ends a run: EndRun after a complete run,
// StopRun when it stops early (the break key, no memory for a CRC), FatalStop
// where it cannot go on at all (no memory for the list of TIC names).
#pragma once

#include <cstdint>

#include "io/run_state.h"
#include "platform/dos_errors.h"
#include "text/short_string.h"

// The program's own code, in the fatal report only: a table the run needs
// could not be had.
constexpr DosError kNoMemoryBlock{203};

// Where a fatal stop was found, named once; its fixed number is the report's
// "FFFF:LLLL" (the table in io_result.cpp), so that editing a file changes no
// documented output.
enum class StopPlace : std::uint8_t {
  kTicNameTable,    // the list of a directory's TIC names
  kDirectoryTable,  // the handles of the directories named
  kEnterDirectory,  // a directory named, checked at the start, could not be entered later
};

// The first failure a run passed over and went on; it becomes the status of
// a run that otherwise ends normally.
void NoteRunFailure(RunState& run, DosError code);

// " (error NNN)": a code as the messages show it, in three decimal digits.
// A code of the run is never 0 (0 is "no failure") and fits eight bits, since
// it may become the exit status.
[[nodiscard]] ShortString ErrorTail(DosError code);

// Ends the run: closes the console, removes the run's signal handlers, flushes
// the directory if a rename changed it, writes the directory's report line
// "STOPPED Error ccc at ffff:llll." where reports go, and unless that line
// went to standard output, writes "Error ccc at ffff:llll." CR LF there in
// one write; exits with code (kReaderGoneStatus when the stop line found
// standard output's reader gone).
[[noreturn]] void FatalStop(RunState& run, DosError code, StopPlace place);

// The status of a run whose report lines' reader went away (a closed pipe
// on standard output): a shell's for a program ended by SIGPIPE, 128 + 13,
// the same on Windows.
constexpr std::uint8_t kReaderGoneStatus = 141;

// Ends the run when standard output's reader has gone, as the operating
// system's interrupt request would (the directory's pending flush), with
// nothing more written, whatever failed before: status kReaderGoneStatus.
[[noreturn]] void StopForGoneReader(RunState& run);

// Ends a run that stops early (the break key, no memory for the CRC), with
// the directory's report line "STOPPED" and the reason (and with
// kReaderGoneStatus when that line found standard output's reader gone).
[[noreturn]] void StopRun(RunState& run, std::uint8_t status, const char* reason);

// Ends the run without a report, after the directory's pending flush. Files
// still open are neither flushed nor closed.
[[noreturn]] void EndRun(RunState& run, std::uint8_t status);
