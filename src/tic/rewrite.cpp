#include "tic/rewrite.h"

#include <cstring>

#include "platform/dos_errors.h"
#include "platform/memory.h"
#include "text/ascii.h"
#include "text/decimal_string.h"
#include "text/hex_string.h"
#include "text/words.h"

namespace {

// A Size line's number: up to 20 digits, which covers every 64-bit size.
constexpr std::size_t kSizeDigitsMax = kDecimalDigitsMax;
constexpr unsigned char kLineEnd[] = {kCr, kLf};

// A line of the text without its end, its first two words, and whether a
// third follows them.
struct Line {
  std::size_t start = 0, stop = 0;
  TextRange first, second;
  bool more = false;
};

TextRange NextWord(const unsigned char* text, std::size_t& at, std::size_t end) {
  while (at < end && IsBlank(text[at])) ++at;
  TextRange word{at, 0};
  while (at < end && !IsBlank(text[at])) ++at;
  word.count = at - word.at;
  return word;
}

// The line that begins at at; at is moved past its end.
Line NextLine(const unsigned char* text, std::size_t& at, std::size_t end) {
  Line line;
  line.start = at;
  while (at < end && text[at] != kCr && text[at] != kLf) ++at;
  line.stop = at;
  if (at < end && text[at++] == kCr && at < end && text[at] == kLf) ++at;
  std::size_t scan = line.start;
  line.first = NextWord(text, scan, line.stop);
  line.second = NextWord(text, scan, line.stop);
  line.more = NextWord(text, scan, line.stop).count > 0;
  return line;
}

// Whether the word is key (upper case) in any letter case.
bool IsKey(const unsigned char* text, TextRange word, const char* key) {
  const std::size_t length = std::strlen(key);
  if (word.count != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (UpperCaseChar(text[word.at + i]) != static_cast<unsigned char>(key[i])) return false;
  }
  return true;
}

// The value of one to most hexadecimal digits, of either case.
bool HexValue(const unsigned char* text, TextRange digits, std::size_t most, std::uint32_t& value) {
  if (digits.count == 0 || digits.count > most) return false;
  value = 0;
  for (std::size_t i = 0; i < digits.count; ++i) {
    const unsigned char c = UpperCaseChar(text[digits.at + i]);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value << 4 | digit;
  }
  return true;
}

// The size a Size line gives, when its second word is one to twenty digits.
struct SizeLine {
  bool valid = false;
  std::uint64_t value = 0;
  bool tooLarge = false;
};

SizeLine SizeOf(const unsigned char* text, const Line& line) {
  SizeLine size;
  if (!IsKey(text, line.first, "SIZE")) return size;
  const TextRange digits = line.second;
  if (digits.count == 0 || digits.count > kSizeDigitsMax) return size;
  for (std::size_t i = 0; i < digits.count; ++i) {
    const unsigned char c = text[digits.at + i];
    if (c < '0' || c > '9') return size;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (size.value > (UINT64_MAX - digit) / 10) size.tooLarge = true;
    size.value = size.value * 10 + digit;
  }
  size.valid = true;
  return size;
}

// A Size line's digits as a number is written: without its leading zeros.
TextRange Number(const unsigned char* text, TextRange digits) {
  while (digits.count > 1 && text[digits.at] == '0') {
    ++digits.at;
    --digits.count;
  }
  return digits;
}

void AddClaim(SizeClaims& claims, const SizeLine& size) {
  if (size.tooLarge) claims.tooLarge = true;
  if (claims.count == 0 || size.value < claims.low) claims.low = size.value;
  if (claims.count == 0 || size.value > claims.high) claims.high = size.value;
  ++claims.count;
}

// What one FILE line's own lines say: its Size lines in sum, and its CRC
// lines, with the value of the last one and whether it had two words alone.
struct FileClaims {
  SizeClaims sizes;
  std::size_t crcLines = 0;
  TextRange crc;
  bool crcTwoWords = false;
};

// Adds the claims of the lines from at on, up to the next FILE line, and
// returns where that line begins (end when there is none).
std::size_t ScanSegment(const unsigned char* text, std::size_t at, std::size_t end,
                        FileClaims& claims) {
  while (at < end) {
    const std::size_t start = at;
    const Line line = NextLine(text, at, end);
    if (IsKey(text, line.first, "FILE")) return start;
    if (IsKey(text, line.first, "CRC")) {
      ++claims.crcLines;
      claims.crc = line.second;
      claims.crcTwoWords = line.second.count > 0 && !line.more;
      continue;
    }
    const SizeLine size = SizeOf(text, line);
    if (size.valid) AddClaim(claims.sizes, size);
  }
  return end;
}

// The sender's claim of a FILE line: its one CRC line of two words, whose
// second is one to eight hexadecimal digits (a DOS writer leaves out leading
// zeros). Two CRC lines make no claim.
bool SenderClaim(const unsigned char* text, const FileClaims& claims, std::uint32_t& claim) {
  return claims.crcLines == 1 && claims.crcTwoWords &&
         HexValue(text, claims.crc, kCrcDigits, claim);
}

// Whether the FILE line's CRC lines are right as they stand for the
// payload's crc: one line of two words, and eight digits of its value.
bool ClaimRight(const unsigned char* text, const FileClaims& claims, std::uint32_t crc) {
  std::uint32_t claim = 0;
  return claims.crc.count == kCrcDigits && SenderClaim(text, claims, claim) && claim == crc;
}

// The value of the first Size line from at up to to that does not give
// size; none (count 0) when every one does.
TextRange FirstDiffering(const unsigned char* text, std::size_t at, std::size_t to,
                         std::uint64_t size) {
  while (at < to) {
    const Line line = NextLine(text, at, to);
    const SizeLine given = SizeOf(text, line);
    if (given.valid && (given.tooLarge || given.value != size)) return Number(text, line.second);
  }
  return TextRange{};
}

bool Put(const TextSink& sink, const void* bytes, std::size_t count) {
  return sink.put(sink.context, static_cast<const unsigned char*>(bytes), count);
}

bool PutLine(const TextSink& sink, const unsigned char* bytes, std::size_t count) {
  return Put(sink, bytes, count) && Put(sink, kLineEnd, sizeof kLineEnd);
}

bool PutCrcLine(const TextSink& sink, std::uint32_t crc) {
  const ShortString digits = HexString(crc, kCrcDigits);
  unsigned char line[4 + kCrcDigits + sizeof kLineEnd];
  std::memcpy(line, "CRC ", 4);
  std::memcpy(line + 4, digits.chars, kCrcDigits);
  std::memcpy(line + 4 + kCrcDigits, kLineEnd, sizeof kLineEnd);
  return Put(sink, line, sizeof line);
}

// A mended Size line: its first word as written, a space, the size.
bool PutSizeLine(const TextSink& sink, const unsigned char* text, TextRange key,
                 std::uint64_t size) {
  char digits[kDecimalDigitsMax];
  const std::size_t count = PutDecimal(size, 1, digits);
  return Put(sink, text + key.at, key.count) && Put(sink, " ", 1) &&
         PutLine(sink, reinterpret_cast<const unsigned char*>(digits), count);
}

// Counts the fact, and keeps it while the list has room for it.
template <typename Fact>
Fact* Note(FactList<Fact>& list, const Fact& fact) {
  ++list.count;
  if (list.kept == kFactsKept || list.kept + 1 < list.count) return nullptr;
  void* block = list.items;
  if (!HostGrow(block, list.room, list.kept + 1, sizeof(Fact))) return nullptr;
  list.items = static_cast<Fact*>(block);
  list.items[list.kept] = fact;
  return &list.items[list.kept++];
}

Outcome Decide(RewriteResult& r, Outcome verdict) {
  r.verdict = verdict;
  return verdict;
}

Outcome OutOfMemory(RewriteResult& r) {
  r.code = kDosOutOfMemory;
  return Decide(r, Outcome::kFailed);
}

// Keeps what became known of a FILE line's payload, for the new text.
bool KeepLine(RewriteResult& r, const DataAnswer& answer, bool fixSize) {
  void* crcs = r.lineCrcs;
  std::size_t room = r.linesRoom;
  if (!HostGrow(crcs, room, r.lines + 1, sizeof(std::uint32_t))) return false;
  r.lineCrcs = static_cast<std::uint32_t*>(crcs);
  if (fixSize) {
    void* sizes = r.lineSizes;
    std::size_t sizesRoom = r.linesRoom;
    if (!HostGrow(sizes, sizesRoom, r.lines + 1, sizeof(std::uint64_t))) return false;
    r.lineSizes = static_cast<std::uint64_t*>(sizes);
  }
  r.linesRoom = room;
  if (fixSize) r.lineSizes[r.lines] = answer.size;
  r.lineCrcs[r.lines++] = answer.crc;
  return true;
}

// What the asking found: the verdict of a TIC file kept, or kRewritten when
// every payload is known, and then whether the CRC lines are right as they
// stand.
struct Asked {
  Outcome verdict = Outcome::kFixed;
  bool right = true;
};

// A payload found: whether its FILE line's claim points to a renamed copy
// instead, which then decides that the TIC file is kept.
Outcome LookForCopy(const unsigned char* text, const Line& line, const FileClaims& claims,
                    const DataAnswer& found, bool fixSize, const DataLookup& lookup,
                    RewriteResult& r) {
  std::uint32_t claim = 0;
  if (!SenderClaim(text, claims, claim)) return Outcome::kRight;
  if (found.crc == claim && (!fixSize || SizeAgrees(claims.sizes, found.size)))
    return Outcome::kRight;
  const CopyAnswer copy = lookup.findCopy(lookup.context, text + line.second.at, line.second.count,
                                          claims.sizes, claim);
  if (copy.kind == Outcome::kRenamed) r.copy = copy.copy;
  return copy.kind == Outcome::kMissing ? Outcome::kRight : copy.kind;
}

// The first pass: every FILE line's payload asked for in turn, with its
// Size lines' claims, until one decides that the TIC file is kept.
Asked AskEveryPayload(const unsigned char* text, std::size_t end, const DataLookup& lookup,
                      bool fixSize, RewriteResult& r) {
  Asked asked;
  FileClaims lead;
  const std::size_t firstFile = ScanSegment(text, 0, end, lead);
  // A CRC line before every FILE line belongs to none when there is none.
  if (firstFile == end && lead.crcLines > 0) asked.right = false;
  auto stop = [&asked, &r](Outcome verdict) {
    asked.verdict = Decide(r, verdict);
    return asked;
  };
  for (std::size_t at = firstFile; at < end;) {
    const std::size_t lineStart = at;
    const Line line = NextLine(text, at, end);
    const std::size_t segmentStart = at;
    const bool first = lineStart == firstFile;
    FileClaims claims = first ? lead : FileClaims{};
    const std::size_t next = ScanSegment(text, at, end, claims);
    const bool lookUp = asked.verdict == Outcome::kFixed;
    // Size lines to be mended are no reason to keep the TIC file, nor to
    // leave a payload unread.
    const DataAnswer answer = lookup.ask(lookup.context, text + line.second.at, line.second.count,
                                         fixSize ? SizeClaims{} : claims.sizes, lookUp);
    at = next;
    if (answer.kind == Outcome::kStopped) return stop(Outcome::kStopped);
    if (!lookUp) {
      if (!lookup.settle(lookup.context, Outcome::kRight)) return stop(Outcome::kStopped);
      continue;
    }
    Outcome decided = answer.kind;
    if (decided == Outcome::kRight && !fixSize && !SizeAgrees(claims.sizes, answer.size))
      decided = Outcome::kSizeDiffers;
    if (decided == Outcome::kRight)
      decided = LookForCopy(text, line, claims, answer, fixSize, lookup, r);
    if (decided == Outcome::kFailed) {
      r.failedName = line.second;
      r.code = answer.code;
      return stop(Outcome::kFailed);
    }
    if (decided == Outcome::kStopped) return stop(Outcome::kStopped);
    if (decided == Outcome::kRight) {
      if (!KeepLine(r, answer, fixSize)) return stop(OutOfMemory(r));
      (void)Note(r.written, WrittenCrc{line.second, answer.crc, 0, answer.size});
      if (!ClaimRight(text, claims, answer.crc) ||
          (fixSize && !SizeAgrees(claims.sizes, answer.size)))
        asked.right = false;
    } else {
      asked.verdict = decided;
    }
    if (decided == Outcome::kSizeDiffers) {
      r.size = answer.size;
      r.sizeWanted = first ? FirstDiffering(text, 0, lineStart, answer.size) : TextRange{};
      if (r.sizeWanted.count == 0)
        r.sizeWanted = FirstDiffering(text, segmentStart, next, answer.size);
    }
    if (asked.verdict != Outcome::kFixed) r.keptName = line.second;
    if (!lookup.settle(lookup.context, decided)) return stop(Outcome::kStopped);
  }
  return asked;
}

}  // namespace

bool SizeAgrees(const SizeClaims& claims, std::uint64_t size) {
  return claims.count == 0 || (!claims.tooLarge && claims.low == size && claims.high == size);
}

// Where the text ends: at its first 0x1A.
std::size_t TextEnd(const unsigned char* text, std::size_t size) {
  const void* mark = std::memchr(text, kEndOfText, size);
  return mark == nullptr ? size
                         : static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - text);
}

Outcome RewriteTicText(const unsigned char* text, std::size_t size, const DataLookup& lookup,
                       bool fixSize, RewriteResult& r) {
  const std::size_t end = TextEnd(text, size);
  Asked asked = AskEveryPayload(text, end, lookup, fixSize, r);
  // A DOS editor ends a file with one 0x1A; anything after it is dropped.
  if (end + 1 < size) asked.right = false;
  Outcome verdict = asked.verdict;
  if (verdict == Outcome::kFixed && asked.right) verdict = Outcome::kRight;
  return Decide(r, verdict);
}

bool PutNewText(const unsigned char* text, std::size_t size, bool fixSize, RewriteResult& r,
                const TextSink& sink) {
  const std::size_t end = TextEnd(text, size);
  std::size_t files = 0;  // FILE lines passed
  for (std::size_t at = 0; at < end;) {
    const Line line = NextLine(text, at, end);
    if (IsKey(text, line.first, "CRC")) {
      (void)Note(r.olds, line.second);
      continue;
    }
    if (IsKey(text, line.first, "FILE")) {
      if (!PutLine(sink, text + line.start, line.stop - line.start) ||
          !PutCrcLine(sink, r.lineCrcs[files]))
        return false;
      ++files;
      continue;
    }
    const SizeLine given = SizeOf(text, line);
    const std::size_t owner = files == 0 ? 0 : files - 1;
    if (fixSize && given.valid && r.lines > 0 &&
        (given.tooLarge || given.value != r.lineSizes[owner])) {
      if (!PutSizeLine(sink, text, line.first, r.lineSizes[owner])) return false;
      if (owner < r.written.kept) ++r.written.items[owner].sizeLines;
      (void)Note(r.oldSizes, Number(text, line.second));
      continue;
    }
    if (!PutLine(sink, text + line.start, line.stop - line.start)) return false;
  }
  return true;
}

void ReleaseRewrite(RewriteResult& r) {
  HostRelease(r.lineCrcs);
  HostRelease(r.lineSizes);
  HostRelease(r.written.items);
  HostRelease(r.olds.items);
  HostRelease(r.oldSizes.items);
  r = RewriteResult{};
}
