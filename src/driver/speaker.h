// What the run says of what became of its TIC files and directories, in the
// one place that says it: a TIC file's FILE lines' part of the status line,
// its message on the console, its report line and what it gives the run's
// status, all by its outcome's row (tic/outcome.h); and a directory's own
// failure. A report line whose reader has gone ends the run here (141).
#pragma once

#include <cstdint>

#include "io/run_state.h"
#include "platform/dos_errors.h"
#include "text/short_string.h"
#include "tic/data_lookup.h"
#include "tic/process_tic_file.h"

// The status line's part of each FILE line: " -> " and the data name (one
// longer than any name a file can have as its first 255 bytes and
// "...(N bytes)"), and, once it is settled, a CR, or the words of what kept
// the TIC file for it and a line end, so that its name stays on the screen.
[[nodiscard]] LookupObserver StatusLineObserver(Console& console);

// After the TIC file is done: its message, if it has one (a failure's; a
// read-only one's in a run; no memory's, behind the status line), its report
// line where reports go (check: as a check words it), and its failure's
// code noted for the run's status. False when the break key was pressed
// while its message was shown.
[[nodiscard]] bool SpeakOutcome(RunState& run, const ShortString& ticName, const TicResult& result,
                                bool check);

// A failure of the directory itself rather than of one TIC file: "TEXT
// (error NNN)" shown, logged as the directory's, and the run's status if it
// is its first. False when the break key was pressed meanwhile.
[[nodiscard]] bool SpeakDirectoryFailure(RunState& run, const char* text, DosError code);
