// One TIC file's part of a run: the file read whole and held open, its
// rewrite decided (rewrite.h) with the run's lookup of its data files
// (data_lookup.h), and then, only when it is to be rewritten, its
// replacement (replace_file.h); a check (norkel --check) decides the same
// way and writes nothing. A TIC file that is right, or kept for a payload,
// is left as it is; so is one taken away, written or replaced meanwhile. It
// shows nothing: the status line's part comes to the run's observer, and the
// outcome, with the facts of its report line, is handed back.
#pragma once

#include <cstdint>

#include "checksum/crc_memo.h"
#include "platform/dos_errors.h"
#include "text/short_string.h"
#include "tic/data_lookup.h"
#include "tic/outcome.h"
#include "tic/rewrite.h"

struct TicRun {
  HostDirectory* directory = nullptr;  // the directory the TIC files lie in
  bool check = false;                  // decide only: nothing is created, written or renamed
  bool fixSize = false;     // Size lines that differ are mended, not a reason to keep the TIC
  CrcMemo* memo = nullptr;  // the directory's data files read so far
  CrcKernel kernel = CrcUpdateSlicing16;  // the run's CRC kernel
  LookupObserver observer{};
};

// What became of a TIC file: its outcome and the facts of its report line.
// For the kept outcomes, kFixed and kFailed at kReadData, the names and
// values are ranges of text, the TIC file's text as read.
struct TicResult {
  Outcome outcome = Outcome::kRight;
  RunStop stop = RunStop::kNone;           // kStopped: why the run is to stop
  FailedStep step = FailedStep::kReadTic;  // kFailed, kReadOnly: whose message
  DosError code = kDosNoError;             // kFailed: the DOS number of the failure
  unsigned char* text = nullptr;
  std::size_t textSize = 0;
  RewriteResult rewrite;
};

[[nodiscard]] Outcome ProcessTicFile(const ShortString& ticName, const TicRun& run,
                                     TicResult& result);

// Releases what the result holds.
void ReleaseTicResult(TicResult& result);
