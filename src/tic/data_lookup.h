// The lookup a run hands to a TIC file's rewrite (rewrite.h): for each FILE
// line it shows " -> " and the data name on the status line before the data
// file is read, so the name is on the screen during a long CRC; once the
// line is settled, a CR, or, where the TIC file is to be kept for it,
// " (not found!)", " (size differs!)", " (changing!)" or " (renamed copy!)"
// and a line end, so that the name stays on the screen. The CRC comes from
// the directory's memo or from reading the file, and is of use only for a
// file read whole that stayed as the open found it. A payload whose size
// already differs from a Size line is not read (unless Size lines are
// mended). A renamed copy is looked for among the entries of the payload's
// own folder (renamed_copy.h), each read through the memo; one of another
// size than the Size lines give is passed over unread. It answers kStop, and
// says why, when the break key was pressed ("^C" shown) or no memory could
// be had for the CRC ("Not enough memory for CRC check !" shown).
#pragma once

#include <cstdint>

#include "checksum/crc_memo.h"
#include "tic/rewrite.h"

enum class RunStop : std::uint8_t { kNone, kInterrupted, kNoMemory };

// One TIC file's lookup; made fresh for each.
struct DataLookupState {
  CrcMemo* memo = nullptr;
  RunStop stop = RunStop::kNone;
  std::size_t copiesTaken = 0;  // renamed copies looked at for this TIC file
};

// The lookup over a DataLookupState.
[[nodiscard]] DataLookup RunLookup(DataLookupState& state);
