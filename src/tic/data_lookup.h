// The lookup a run hands to a TIC file's rewrite (rewrite.h): for each FILE
// line it shows " -> " and the data name on the status line before the data
// file is read, so the name is on the screen during a long CRC, then a CR;
// or, where the TIC file is to be kept for it, " (not found!)",
// " (size differs!)" or " (changing!)" and a line end, so that the name
// stays on the screen. The CRC comes from the directory's memo or from
// reading the file, and is of use only for a file read whole that stayed as
// the open found it. A payload whose size already differs from a Size line
// is not read (unless Size lines are mended). It answers kStop, and says why,
// when the break key was pressed ("^C" shown) or no memory could be had for
// the CRC ("Not enough memory for CRC check !" shown).
#pragma once

#include <cstdint>

#include "checksum/crc_memo.h"
#include "tic/rewrite.h"

enum class RunStop : std::uint8_t { kNone, kInterrupted, kNoMemory };

struct DataLookupState {
  CrcMemo* memo = nullptr;
  RunStop stop = RunStop::kNone;
};

// The context is a DataLookupState.
[[nodiscard]] DataAnswer AskDataFile(void* context, const unsigned char* name, std::size_t length,
                                     const SizeClaims& claims, bool lookUp);
