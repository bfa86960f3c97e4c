// One TIC file's part of a run: the file read whole and held open, its
// rewrite decided (rewrite.h) with the run's lookup of its data files
// (data_lookup.h), and then, only when its text is to change, its replacement
// (replace_file.h); a check (norkel --check) decides the same way and writes
// nothing. A TIC file already right, or one whose data file is missing, is
// left as it is; so is one taken away, written or replaced meanwhile. What
// needs a person is shown on the console here; the verdict and the facts of
// the report line are handed back.
#pragma once

#include <cstdint>

#include "checksum/crc_memo.h"
#include "text/short_string.h"
#include "tic/data_lookup.h"
#include "tic/rewrite.h"

enum class TicVerdict : std::uint8_t {
  kRight,        // its text is right as it is: untouched
  kRewritten,    // replaced by its new text (or, in a check, it would be)
  kMissing,      // kept as it is: a data file named is not there
  kSizeDiffers,  // kept as it is: a payload's size is not what a Size line gives
  kChanging,     // kept as it is: a payload was being written or changed while it was read
  kRenamed,      // kept as it is: the sender's CRC names a copy stored under another name
  kFailed,       // kept as it is: the failure was shown
  kLeftAlone,    // taken away, changed or replaced meanwhile: the next run sees it
  kBusy,         // another program has it open for writing: the next run sees it
  kStopped,      // the run is to stop before the TIC file is done (stop says why)
};

// What became of a TIC file. For kRewritten and the kept ones the report's
// facts are ranges of text; for kFailed the message shown, without its glyph.
struct TicOutcome {
  TicVerdict verdict = TicVerdict::kRight;
  RunStop stop = RunStop::kNone;  // the run is to stop after this TIC file
  std::uint16_t failure = 0;      // kFailed: the code for the run's status (0: none, read-only)
  ShortString failureHead, failureName, failureTail;
  unsigned char* text = nullptr;  // the TIC file's text as read
  std::size_t textSize = 0;
  RewriteResult rewrite;
};

struct TicRun {
  bool check = false;       // decide only: nothing is created, written or renamed
  bool fixSize = false;     // Size lines that differ are mended, not a reason to keep the TIC
  CrcMemo* memo = nullptr;  // the directory's data files read so far
};

[[nodiscard]] TicVerdict ProcessTicFile(const ShortString& ticName, const TicRun& run,
                                        TicOutcome& outcome);

// Releases what the outcome holds.
void ReleaseTicOutcome(TicOutcome& outcome);
