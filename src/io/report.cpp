#include "io/report.h"

#include <cassert>
#include <cstring>

#include "io/console.h"
#include "io/io_result.h"
#include "io/run_state.h"
#include "platform/host_conventions.h"
#include "platform/memory.h"
#include "platform/report_stream.h"
#include "text/decimal_string.h"
#include "text/hex_string.h"
#include "text/report_escape.h"

namespace {

constexpr char kInterrupted[] = "interrupted";
// Room for the longest reason, "Error NNN at FFFF:LLLL." and its line end.
constexpr std::size_t kReasonRoom = 64;

// What follows a text that was cut: "...(N bytes)".
constexpr char kCutHead[] = "...(";
constexpr char kCutTail[] = " bytes)";
// What ends a list that was cut: "... (N more)" after the list's separator.
constexpr char kMoreHead[] = "... (";
constexpr char kMoreTail[] = " more)";
constexpr char kCrcSeparator[] = ", ";
constexpr char kValueSeparator[] = " ";
// The room kept after the CRC items for the old values, however many there
// are: their part is never shorter than " (old ... (N more))".
constexpr std::size_t kOldsRoomMin =
    sizeof " (old" - 1 + 1 + sizeof kMoreHead - 1 + 20 + sizeof kMoreTail - 1 + 1;

// Room for more bytes; false, and the line lost, when memory cannot hold it.
bool Reserve(ReportText& text, std::size_t more) {
  if (text.lost) return false;
  void* block = text.bytes;
  if (text.used == 0) more += kStampRoom;
  if (!HostGrow(block, text.room, text.used + more, 1)) {
    text.lost = true;
    return false;
  }
  text.bytes = static_cast<char*>(block);
  if (text.used == 0) text.used = kStampRoom;
  return true;
}

// The last place at or before at where the text may be cut without parting
// an escape (each begins with a backslash: \xHH, or \uXXXX for a directory
// on Windows).
std::size_t EscapeBoundary(const char* text, std::size_t at) {
  constexpr std::size_t kLongestEscape = 6;
  for (std::size_t back = 1; back < kLongestEscape && back <= at; ++back) {
    if (text[at - back] != '\\') continue;
    const char kind = text[at - back + 1];
    const std::size_t length = kind == 'x' ? 4 : kind == 'u' ? 6 : 1;
    return back < length ? at - back : at;
  }
  return at;
}

std::size_t DecimalLength(std::uint64_t value) {
  char digits[20];
  return PutDecimal(value, 1, digits);
}

void AppendCutMark(ReportText& text, std::uint64_t length) {
  AppendReportText(text, kCutHead);
  AppendReportNumber(text, length);
  AppendReportText(text, kCutTail);
}

void AppendField(ReportText& text, const void* bytes, std::size_t count, bool whole) {
  if (!Reserve(text, kEscapedByteMax * count)) return;
  text.used += PutEscapedField(static_cast<const unsigned char*>(bytes), count, whole,
                               text.bytes + text.used);
}

// A name or value, escaped up to its first shown bytes, and the mark of the
// cut when there are more: the cut falls between bytes, never inside an
// escape.
void AppendBounded(ReportText& text, const void* bytes, std::uint64_t length, std::size_t shown) {
  const bool whole = length <= shown;
  AppendField(text, bytes, whole ? static_cast<std::size_t>(length) : shown, whole);
  if (!whole) AppendCutMark(text, length);
}

void AppendPathBytes(ReportText& line, const unsigned char* bytes, std::size_t count) {
  if (!Reserve(line, kEscapedByteMax * count)) return;
  for (std::size_t i = 0; i < count; ++i)
    line.used +=
        PutEscapedPathByte(bytes[i], i + 1 < count ? bytes[i + 1] : 0, line.bytes + line.used);
}

void AppendPath(const char* directory, ReportText& line, const ShortString* ticName) {
  const std::size_t length = directory != nullptr ? std::strlen(directory) : 0;
  if (!Reserve(line, 0)) return;
  const std::size_t start = line.used;
  if (directory != nullptr) {
    if (!Reserve(line, HostReportDirectoryRoom(length))) return;
    line.used += HostPutReportDirectory(directory, line.bytes + line.used);
  } else if (ticName == nullptr) {
    AppendReportText(line, ".");
  }
  std::size_t bytes = length;
  if (ticName != nullptr) {
    if (length > 0 && !HostIsPathSeparator(directory[length - 1])) {
      AppendReportBytes(line, &kHostPathSeparator, 1);
      ++bytes;
    }
    AppendPathBytes(line, ticName->chars, ticName->length);
    bytes += ticName->length;
  }
  if (!line.lost && line.used - start > kReportPathMax) {
    const std::size_t mark = sizeof kCutHead - 1 + DecimalLength(bytes) + sizeof kCutTail - 1;
    line.used = EscapeBoundary(line.bytes, start + kReportPathMax - mark);
    AppendCutMark(line, bytes);
  }
  AppendReportText(line, ": ");
}

std::size_t MoreMarkLength(std::size_t left, std::size_t separatorLength) {
  if (left == 0) return 0;
  return separatorLength + sizeof kMoreHead - 1 + DecimalLength(left) + sizeof kMoreTail - 1;
}

// The list's items after a space, as many as fit in room bytes together with
// the mark of those left out.
void AppendList(ReportText& line, const ReportList& list, const char* separator, std::size_t room) {
  const std::size_t separatorLength = std::strlen(separator);
  const std::size_t total = list.held + list.more;
  // The first k items take " " and their text without the first separator.
  auto width = [&](std::size_t k) { return k == 0 ? 0 : 1 + list.ends[k - 1] - separatorLength; };
  std::size_t shown = 0;
  for (std::size_t k = 0; k <= list.held; ++k) {
    const std::size_t left = total - k;
    if (width(k) + MoreMarkLength(left, k == 0 ? 1 : separatorLength) <= room) shown = k;
  }
  if (shown > 0) {
    AppendReportText(line, " ");
    AppendReportBytes(line, list.text.bytes + kStampRoom + separatorLength,
                      list.ends[shown - 1] - separatorLength);
  }
  if (shown == total) return;
  AppendReportText(line, shown == 0 ? " " : separator);
  AppendReportText(line, kMoreHead);
  AppendReportNumber(line, total - shown);
  AppendReportText(line, kMoreTail);
}

// The room left in the line for more text, its line end and reserve kept.
std::size_t RoomLeft(const ReportText& line, std::size_t reserve) {
  const std::size_t taken = line.used + kHostLineEndLength + reserve;
  return taken < kReportLineMax ? kReportLineMax - taken : 0;
}

// Starts an item, start being where it begins; false when the list is past
// what a line could show, or memory could not hold an earlier item, and the
// item is only counted.
bool BeginItem(ReportList& list, const char* separator, std::size_t& start) {
  if (list.more > 0 || list.text.lost) {
    ++list.more;
    return false;
  }
  AppendReportText(list.text, separator);
  start = list.text.used - std::strlen(separator);
  return true;
}

// Keeps the item that began at start, or counts it when it goes past what a
// line could show.
void EndItem(ReportList& list, std::size_t start) {
  const std::size_t end = list.text.used - kStampRoom;
  if (end > kReportLineMax) {
    list.text.used = start;
    ++list.more;
    return;
  }
  void* block = list.ends;
  // What memory cannot hold is only counted.
  if (list.text.lost || !HostGrow(block, list.endsRoom, list.held + 1, sizeof *list.ends)) {
    list.text.used = start;
    ++list.more;
    return;
  }
  list.ends = static_cast<std::uint16_t*>(block);
  list.ends[list.held++] = static_cast<std::uint16_t>(end);
}

}  // namespace

void AppendReportBytes(ReportText& text, const void* bytes, std::size_t count) {
  if (!Reserve(text, count)) return;
  std::memcpy(text.bytes + text.used, bytes, count);
  text.used += count;
}

void AppendReportText(ReportText& text, const char* plain) {
  AppendReportBytes(text, plain, std::strlen(plain));
}

void AppendReportName(ReportText& text, const void* bytes, std::uint64_t length) {
  AppendBounded(text, bytes, length, kReportNameShown);
}

void AppendReportNumber(ReportText& text, std::uint64_t value) {
  char digits[kDecimalDigitsMax];
  AppendReportBytes(text, digits, PutDecimal(value, 1, digits));
}

void ReleaseReportText(ReportText& text) {
  HostRelease(text.bytes);
  text = ReportText{};
}

void AddReportCrc(ReportList& list, const void* name, std::size_t nameLength, std::uint32_t crc,
                  std::uint32_t sizeLines, std::uint64_t size) {
  std::size_t start = 0;
  if (!BeginItem(list, kCrcSeparator, start)) return;
  AppendReportName(list.text, name, nameLength);
  AppendReportText(list.text, " ");
  const ShortString digits = HexString(crc, 8);
  AppendReportBytes(list.text, digits.chars, digits.length);
  for (std::uint32_t n = 0; n < sizeLines; ++n) {
    AppendReportText(list.text, " size ");
    AppendReportNumber(list.text, size);
  }
  EndItem(list, start);
}

void AddReportOldNone(ReportList& list) {
  std::size_t start = 0;
  if (!BeginItem(list, kValueSeparator, start)) return;
  AppendReportText(list.text, "none");
  EndItem(list, start);
}

void AddReportOldSize(ReportList& list, const void* digits, std::uint64_t length) {
  std::size_t start = 0;
  if (!BeginItem(list, kValueSeparator, start)) return;
  AppendReportText(list.text, "size ");
  AppendBounded(list.text, digits, length, kReportValueShown);
  EndItem(list, start);
}

void CountReportItems(ReportList& list, std::size_t count) {
  list.more += count;
}

void AddReportOldValue(ReportList& list, const void* value, std::uint64_t length) {
  std::size_t start = 0;
  if (!BeginItem(list, kValueSeparator, start)) return;
  if (length == 0) {
    AppendReportText(list.text, "-");
  } else {
    AppendBounded(list.text, value, length, kReportValueShown);
  }
  EndItem(list, start);
}

void ReleaseReportList(ReportList& list) {
  ReleaseReportText(list.text);
  HostRelease(list.ends);
  list = ReportList{};
}

void AppendRewriteVerdict(ReportText& line, const char* verdict, const ReportList& crcs,
                          const ReportList& olds) {
  AppendReportText(line, verdict);
  AppendList(line, crcs, kCrcSeparator, RoomLeft(line, kOldsRoomMin));
  AppendReportText(line, " (old");
  if (olds.held + olds.more == 0) {
    AppendReportText(line, " none");
  } else {
    AppendList(line, olds, kValueSeparator, RoomLeft(line, 1));
  }
  AppendReportText(line, ")");
}

void SetReportDirectory(Reports& reports, const char* given) {
  reports.directory = given;
  if (!reports.wanted) return;
  HostSetStopReport(nullptr, 0, 0, 0);
  ReportText& stopLine = reports.stopLine;
  ReleaseReportText(stopLine);
  AppendPath(given, stopLine, nullptr);
  AppendReportText(stopLine, "STOPPED ");
  const std::size_t prefix = stopLine.used - kStampRoom;
  if (!Reserve(stopLine, kReasonRoom)) return;
  AppendReportText(stopLine, kInterrupted);
  AppendReportText(stopLine, kHostLineEnd);
  HostSetStopReport(stopLine.bytes, stopLine.used - kStampRoom, prefix, kReasonRoom);
}

void StartTicReport(const Reports& reports, ReportText& line, const ShortString& ticName) {
  AppendPath(reports.directory, line, &ticName);
}

void StartDirectoryReport(const Reports& reports, ReportText& line) {
  AppendPath(reports.directory, line, nullptr);
}

ReportSent SendReport(RunState& run, ReportText& line) {
  // A report line on the console's terminal comes after what the console
  // showed before it.
  ConsoleFlush(run.console);
  AppendReportText(line, kHostLineEnd);
  assert(line.lost || line.used <= kReportLineMax);
  // A line memory could not hold is one the log does not get.
  const ReportWrite sent =
      line.lost ? ReportWrite{kDosOutOfMemory}
                : HostWriteReport(run.reports.host, line.bytes, line.used - kStampRoom);
  line.used = 0;
  line.lost = false;
  if (sent.readerGone) return ReportSent::kReaderGone;
  const DosError failure = sent.failure;
  if (!failure) return ReportSent::kGoOn;
  NoteRunFailure(run, failure);
  if (run.reports.failureShown) return ReportSent::kGoOn;
  run.reports.failureShown = true;
  return ConsoleShowMessage(run.console, MessageStart::LineStart,
                            MakeShortString("Cannot write the log"), nullptr, 0, ErrorTail(failure))
             ? ReportSent::kGoOn
             : ReportSent::kInterrupted;
}
