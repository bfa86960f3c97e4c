#include "tic/rewrite.h"

#include <cstring>

#include "platform/dos_errors.h"
#include "platform/memory.h"
#include "text/ascii.h"
#include "text/hex_string.h"

namespace {

// Receivers compare the CRC as eight hexadecimal digits.
constexpr std::uint8_t kCrcDigits = 8;
constexpr unsigned char kLineEnd[] = {kCr, kLf};

bool IsBlankByte(unsigned char c) {
  return c == kSpace || c == kTab;
}

// The next word at or after at, before end; at is moved past it.
TextRange NextWord(const unsigned char* text, std::size_t& at, std::size_t end) {
  while (at < end && IsBlankByte(text[at])) ++at;
  TextRange word{at, 0};
  while (at < end && !IsBlankByte(text[at])) ++at;
  word.count = at - word.at;
  return word;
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

// Appends to the new text; false when memory ran out.
bool Put(RewriteResult& r, const void* bytes, std::size_t count) {
  void* block = r.text;
  if (!HostGrow(block, r.textRoom, r.textUsed + count, 1)) return false;
  r.text = static_cast<unsigned char*>(block);
  std::memcpy(r.text + r.textUsed, bytes, count);
  r.textUsed += count;
  return true;
}

bool PutLine(RewriteResult& r, const unsigned char* bytes, std::size_t count) {
  return Put(r, bytes, count) && Put(r, kLineEnd, sizeof kLineEnd);
}

bool PutCrcLine(RewriteResult& r, std::uint32_t crc) {
  const ShortString digits = HexString(crc, kCrcDigits);
  return Put(r, "CRC ", 4) && PutLine(r, digits.chars, digits.length);
}

void NoteOld(RewriteResult& r, TextRange value) {
  if (r.oldCount < kFactsKept) r.olds[r.oldCount] = value;
  ++r.oldCount;
}

void NoteCrc(RewriteResult& r, TextRange name, std::uint32_t crc) {
  if (r.crcCount < kFactsKept) r.crcs[r.crcCount] = WrittenCrc{name, crc};
  ++r.crcCount;
}

RewriteVerdict Decide(RewriteResult& r, RewriteVerdict verdict) {
  r.verdict = verdict;
  return verdict;
}

RewriteVerdict OutOfMemory(RewriteResult& r) {
  r.code = kDosOutOfMemory;
  return Decide(r, RewriteVerdict::kFailed);
}

}  // namespace

RewriteVerdict RewriteTicText(const unsigned char* text, std::size_t size, const DataLookup& lookup,
                              RewriteResult& r) {
  const void* mark = std::memchr(text, kEndOfText, size);
  const std::size_t end =
      mark == nullptr ? size
                      : static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - text);
  bool kept = false;  // a data file is missing: the text stays as it is
  for (std::size_t at = 0; at < end;) {
    const std::size_t start = at;
    while (at < end && text[at] != kCr && text[at] != kLf) ++at;
    const std::size_t stop = at;
    if (at < end && text[at++] == kCr && at < end && text[at] == kLf) ++at;
    std::size_t scan = start;
    const TextRange first = NextWord(text, scan, stop);
    const TextRange second = NextWord(text, scan, stop);
    if (IsKey(text, first, "CRC")) {
      NoteOld(r, second);
      continue;
    }
    if (!kept && !PutLine(r, text + start, stop - start)) return OutOfMemory(r);
    if (!IsKey(text, first, "FILE")) continue;
    const DataAnswer answer = lookup.ask(lookup.context, text + second.at, second.count, !kept);
    if (kept) continue;
    switch (answer.kind) {
      case DataKind::kFound:
        if (!PutCrcLine(r, answer.crc)) return OutOfMemory(r);
        NoteCrc(r, second, answer.crc);
        break;
      case DataKind::kNotFound:
        kept = true;
        r.missing = second;
        break;
      case DataKind::kFailed:
        r.failedName = second;
        r.code = answer.code;
        return Decide(r, RewriteVerdict::kFailed);
      case DataKind::kStop:
        return Decide(r, RewriteVerdict::kStopped);
    }
  }
  if (kept) return Decide(r, RewriteVerdict::kMissing);
  const bool same = r.textUsed == size && (size == 0 || std::memcmp(r.text, text, size) == 0);
  return Decide(r, same ? RewriteVerdict::kRight : RewriteVerdict::kRewritten);
}

void ReleaseRewrite(RewriteResult& r) {
  HostRelease(r.text);
  r.text = nullptr;
  r.textUsed = r.textRoom = 0;
}
