// The lookup a run hands to a TIC file's rewrite (rewrite.h). For each FILE
// line it tells the observer the data name before anything is looked up or
// read, so that the name can stand on the screen during a long CRC, and,
// once the line is settled, what decided it. The CRC comes from the
// directory's memo or from reading the file, and is of use only for a file
// read whole that stayed as the open found it. A payload whose size already
// differs from a Size line is not read (unless Size lines are mended). A
// renamed copy is looked for among the entries of the payload's own folder
// (renamed_copy.h), each read through the memo; one of another size than the
// Size lines give is passed over unread. It answers kStopped, and says why,
// when the observer says to stop (the break key), the break key was pressed
// during a CRC, or no memory could be had for the CRC. It shows nothing
// itself.
#pragma once

#include <cstdint>

#include "checksum/crc_kernels.h"
#include "checksum/crc_memo.h"
#include "tic/rewrite.h"

// Why a run is to stop before a TIC file is done.
enum class RunStop : std::uint8_t { kNone, kInterrupted, kNoMemory };

// Told of each FILE line in turn; false from either: the run is to stop.
struct LookupObserver {
  // Before its payload is looked up, or, once the TIC file is to be kept,
  // only to be shown: the data name of length bytes (of any length).
  bool (*named)(void* context, const unsigned char* name, std::size_t length);
  // What decided the line: kRight when nothing kept the TIC file for it.
  bool (*settled)(void* context, Outcome decided);
  void* context;
};

// One TIC file's lookup; made fresh for each.
struct DataLookupState {
  HostDirectory* directory = nullptr;
  CrcMemo* memo = nullptr;
  CrcKernel kernel = CrcUpdateSlicing16;
  LookupObserver observer{};
  RunStop stop = RunStop::kNone;
  std::size_t copiesTaken = 0;  // renamed copies looked at for this TIC file
};

// The lookup over a DataLookupState.
[[nodiscard]] DataLookup RunLookup(DataLookupState& state);
