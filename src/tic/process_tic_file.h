// The rewrite of one TIC file through NORKEL.TM!: every CRC line dropped, a
// fresh CRC line after every FILE line, every other line copied as it is read.
// A TIC file already right, or one whose data file is missing, is left as it
// is; so is one taken away, written or replaced while it is rewritten. A
// check (norkel --check) reads and decides the same way and writes nothing.
#pragma once

#include <cstdint>

#include "io/report.h"
#include "text/short_string.h"

enum class TicVerdict : std::uint8_t {
  kRight,      // its text is right as it is: untouched
  kRewritten,  // replaced by its new text (or, in a check, it would be)
  kMissing,    // kept as it is: the data file named missing is not there
  kFailed,     // kept as it is: the failure was shown
  kLeftAlone,  // taken away, changed or being written meanwhile: the next run sees it
};

// What became of a TIC file, for its report line. The texts are filled only
// when reports are wanted.
struct TicOutcome {
  TicVerdict verdict = TicVerdict::kRight;
  ReportList crcs;                                    // the data name and CRC of each FILE line
  ReportList olds;                                    // the dropped CRC lines' values
  ReportText missing;                                 // the name of the first data file not there
  ShortString failureHead, failureName, failureTail;  // the message shown, without its glyph
};

void ProcessTicFile(ShortString ticName, bool check, TicOutcome& outcome);
