// The rewrite of a TIC file as pure code: given the file's whole text and a
// lookup that answers for each data name, the verdict and, where the text is
// to change, the new text, with the facts a report needs. The rule is the
// manual page's "What a run does"; this is its one realisation. Nothing here
// touches a file, the console or any state of the run; the lookup is the
// only way out, and the caller's lookup does the showing and the reading.
// The first FILE line that keeps the TIC file decides, and the later ones are
// still handed to the lookup, to be shown, but not looked up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_errors.h"
#include "text/short_string.h"
#include "tic/outcome.h"

// Bytes of the TIC text: where they begin and how many.
struct TextRange {
  std::size_t at = 0;
  std::size_t count = 0;
};

// What the Size lines of one FILE line say, in sum: every one agrees with a
// size exactly when there are none, or all give that one number.
struct SizeClaims {
  std::size_t count = 0;
  std::uint64_t low = 0, high = 0;
  bool tooLarge = false;  // one gives more than any file can have
};

[[nodiscard]] bool SizeAgrees(const SizeClaims& claims, std::uint64_t size);

// Receivers compare the CRC as eight hexadecimal digits.
constexpr std::size_t kCrcDigits = 8;

// What the lookup found of a FILE line's payload: kRight when it is there
// (crc and size hold the file's), kMissing when the name leads to no file
// (the TIC file waits for it), kSizeDiffers (size holds the file's, which a
// Size line does not give: not read), kChanging (it was written or replaced
// while it was read, or is being written), kFailed (it is there but could
// not be read: code), kStopped (the run is to stop: the caller knows why).
struct DataAnswer {
  Outcome kind = Outcome::kMissing;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  DosError code = kDosNoError;
};

// The answer of a search for a renamed copy: kRenamed, with the copy's name
// as a FILE line would name it (the data name's folder part as written, then
// the copy's name as it stands in the folder); kMissing when there is none;
// kStopped.
struct CopyAnswer {
  Outcome kind = Outcome::kMissing;
  ShortString copy;
};

// Asked for each FILE line in turn, with its data name (the whole second
// word, of any length; empty when the line has none) and what its Size lines
// say (nothing when they are to be mended). lookUp is false once the TIC file
// is to be kept: the name is then only to be shown, and the answer is not
// used. For a payload found that is not what its FILE line's one CRC line
// claims, findCopy is asked for a copy whose size agrees with claims and
// whose CRC-32 is claim. Every FILE line looked up that neither failed nor
// stopped is then settled with what decided it: kRight (nothing kept it),
// kMissing, kSizeDiffers, kChanging or kRenamed.
struct DataLookup {
  DataAnswer (*ask)(void* context, const unsigned char* name, std::size_t length,
                    const SizeClaims& claims, bool lookUp);
  CopyAnswer (*findCopy)(void* context, const unsigned char* name, std::size_t length,
                         const SizeClaims& claims, std::uint32_t claim);
  // false: the run is to stop (the break key)
  bool (*settle)(void* context, Outcome decided);
  void* context;
};

// A FILE line's data name and the CRC written after it; sizeLines of its
// Size lines were mended to give size.
struct WrittenCrc {
  TextRange name;
  std::uint32_t crc = 0;
  std::uint32_t sizeLines = 0;
  std::uint64_t size = 0;
};

// The facts kept for a report: the first kFactsKept of each list (fewer
// where memory ran short), and how many there were in all. A report line has
// room for fewer. The lists are made only as facts come.
constexpr std::size_t kFactsKept = 400;

template <typename Fact>
struct FactList {
  Fact* items = nullptr;
  std::size_t kept = 0, room = 0;
  std::size_t count = 0;  // in all
};

// What the rewrite decided: kRight (nothing to write), kFixed (the new text
// is to be put: PutNewText), kept as it is for keptName (kMissing: the first
// data name not found; kSizeDiffers: its payload has size, not what
// sizeWanted gives; kChanging: its payload changed while it was read;
// kRenamed: it is not the sender's file, copy is), kFailed (failedName could
// not be read: code; or no memory, code 8 and no name) or kStopped (the
// lookup said stop).
struct RewriteResult {
  Outcome verdict = Outcome::kRight;
  // kFixed: each FILE line's payload's CRC, and its size where Size lines are
  // mended, in file order.
  std::uint32_t* lineCrcs = nullptr;
  std::uint64_t* lineSizes = nullptr;
  std::size_t lines = 0, linesRoom = 0;
  // The facts of the report: each FILE line's name and CRC, as the lookup
  // answered; and, as the new text is put, the dropped CRC lines' values
  // (count 0: the line had none), the mended Size lines' old numbers and how
  // many each FILE line had.
  FactList<WrittenCrc> written;
  FactList<TextRange> olds;
  FactList<TextRange> oldSizes;
  TextRange keptName;      // kMissing, kSizeDiffers, kChanging, kRenamed
  ShortString copy;        // kRenamed: the copy, as a FILE line would name it
  std::uint64_t size = 0;  // kSizeDiffers: the payload's
  TextRange sizeWanted;    // kSizeDiffers: the first differing Size line's number
  TextRange failedName;    // kFailed with code other than 8
  DosError code = kDosNoError;
};

// The largest TIC text that is rewritten; a larger file is no TIC file a
// sender made, and holding it would let one file take the run's memory.
constexpr std::uint64_t kTicTextLimit = 8 * 1024 * 1024;

// Decides the rewrite of text (size bytes) into result, which must be fresh,
// and returns its verdict; what it holds is released by ReleaseRewrite. A
// Size line's number is given as its digits without leading zeros.
// fixSize: Size lines that differ from their payload are mended rather than
// keeping the TIC file.
[[nodiscard]] Outcome RewriteTicText(const unsigned char* text, std::size_t size,
                                     const DataLookup& lookup, bool fixSize, RewriteResult& result);

// Where a new text goes, as it is made: false from put stops the making.
struct TextSink {
  bool (*put)(void* context, const unsigned char* bytes, std::size_t count);
  void* context;
};

// Puts the new text of a TIC text that RewriteTicText found to be kFixed
// (the same text and fixSize), piece by piece, and notes the report's facts
// of the lines it drops and mends. False when the sink said stop.
[[nodiscard]] bool PutNewText(const unsigned char* text, std::size_t size, bool fixSize,
                              RewriteResult& result, const TextSink& sink);

void ReleaseRewrite(RewriteResult& result);
