#include "io/report.h"

#include <cstring>

#include "io/console.h"
#include "io/io_result.h"
#include "platform/host_conventions.h"
#include "platform/memory.h"
#include "platform/report_stream.h"
#include "text/report_escape.h"

namespace {

bool wanted = false;
bool failureShown = false;
const char* directory = nullptr;
// The directory's stop line, made when the directory is set so that a run
// that stops (out of memory, from a signal) need not make it: "DIR: STOPPED "
// and the reason, "interrupted" until the platform puts another.
ReportText stopLine;
constexpr char kInterrupted[] = "interrupted\n";
// Room for the longest reason, "Error NNN at FFFF:LLLL." and its line end.
constexpr std::size_t kReasonRoom = 64;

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

void AppendPath(ReportText& line, const ShortString* ticName) {
  const std::size_t length = directory != nullptr ? std::strlen(directory) : 0;
  if (directory != nullptr) {
    if (Reserve(line, HostReportDirectoryRoom(length)))
      line.used += HostPutReportDirectory(directory, line.bytes + line.used);
  } else if (ticName == nullptr) {
    AppendReportText(line, ".");
  }
  if (ticName != nullptr) {
    if (length > 0 && !HostIsPathSeparator(directory[length - 1]))
      AppendReportBytes(line, &kHostPathSeparator, 1);
    AppendReportEscaped(line, ticName->chars, ticName->length);
  }
  AppendReportText(line, ": ");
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

void AppendReportEscaped(ReportText& text, const void* bytes, std::size_t count) {
  if (!Reserve(text, kEscapedByteMax * count)) return;
  const auto* in = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i)
    text.used += PutEscapedByte(in[i], text.bytes + text.used);
}

bool AppendReportPart(ReportText& text, const ReportText& part) {
  if (part.used <= kStampRoom) return false;
  AppendReportBytes(text, part.bytes + kStampRoom, part.used - kStampRoom);
  return true;
}

void ReleaseReportText(ReportText& text) {
  HostRelease(text.bytes);
  text = ReportText{};
}

bool ReportsWanted() {
  return wanted;
}

void WantReports() {
  wanted = true;
}

void SetReportDirectory(const char* given) {
  directory = given;
  if (!wanted) return;
  HostSetStopReport(nullptr, 0, 0, 0);
  ReleaseReportText(stopLine);
  AppendPath(stopLine, nullptr);
  AppendReportText(stopLine, "STOPPED ");
  const std::size_t prefix = stopLine.used - kStampRoom;
  if (!Reserve(stopLine, kReasonRoom)) return;
  AppendReportText(stopLine, kInterrupted);
  HostSetStopReport(stopLine.bytes, stopLine.used - kStampRoom, prefix, kReasonRoom);
}

void StartTicReport(ReportText& line, const ShortString& ticName) {
  AppendPath(line, &ticName);
}

void StartDirectoryReport(ReportText& line) {
  AppendPath(line, nullptr);
}

ReportSent SendReport(ReportText& line) {
  AppendReportText(line, "\n");
  // A line memory could not hold is one the log does not get.
  const std::uint16_t failure =
      line.lost ? kDosOutOfMemory : HostWriteReport(line.bytes, line.used - kStampRoom);
  line.used = 0;
  line.lost = false;
  if (failure == 0) return ReportSent::kGoOn;
  if (failure == kReportReaderGone) return ReportSent::kReaderGone;
  NoteRunFailure(failure);
  if (failureShown) return ReportSent::kGoOn;
  failureShown = true;
  return ConsoleShowMessage(MessageStart::LineStart, MakeShortString("Cannot write the log"),
                            nullptr, 0, ErrorTail(failure))
             ? ReportSent::kGoOn
             : ReportSent::kInterrupted;
}
