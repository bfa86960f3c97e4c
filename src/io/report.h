// Report lines, one for each TIC file, "PATH: VERDICT", and a directory's
// own lines, made here as the manual page's REPORT LINES gives them. Every
// byte taken from outside is escaped as it is appended (text/report_escape.h)
// and the directory written as the host writes it (host_conventions.h). A
// line is at most kReportLineMax bytes, its time stamp and line end included,
// less than the 4096 (Linux's PIPE_BUF) that one write puts into a pipe in
// one piece, so the lines of runs sharing a pipe never mix: what could make
// it longer is cut where it is made (kReportNameShown, kReportValueShown,
// kReportPathMax, and a list's ", ... (N more)").
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/report_stream.h"
#include "text/short_string.h"

constexpr std::size_t kReportLineMax = 4000;
constexpr std::size_t kReportNameShown = 255;
constexpr std::size_t kReportValueShown = 64;
// What a PATH may take: a line's room less the longest verdict that is not a
// list (a FAILED or MISSING one naming a name of 255 bytes, each written
// \xHH), its line end and its time stamp.
constexpr std::size_t kReportPathMax = 2900;

// A line being built, with room for the time stamp in front. Grown as
// needed; a line that memory cannot hold is lost, and its sending fails as a
// write of the log would (8).
struct ReportText {
  char* bytes = nullptr;
  std::size_t used = 0, room = 0;  // used counts the stamp's room too
  bool lost = false;
};

void AppendReportText(ReportText& text, const char* plain);
void AppendReportBytes(ReportText& text, const void* bytes, std::size_t count);
// A data name of length bytes, escaped; one longer than kReportNameShown
// bytes as its first ones and "...(N bytes)". bytes holds the name's first
// kReportNameShown bytes at least, or all of a shorter one.
void AppendReportName(ReportText& text, const void* bytes, std::uint64_t length);
// A number in decimal.
void AppendReportNumber(ReportText& text, std::uint64_t value);
void ReleaseReportText(ReportText& text);

// The items of a FIXED or WRONG verdict in their order: the data name and
// CRC written for each FILE line, or the value of each CRC line dropped. A
// list holds as many items as a line could show, and only counts the rest,
// so that no TIC file makes it large.
struct ReportList {
  ReportText text;                // the items held, each after its separator
  std::uint16_t* ends = nullptr;  // where each item held ends in text
  std::size_t endsRoom = 0;
  std::size_t held = 0, more = 0;  // items held, and items after them counted only
};

// "NAME HEX" for a FILE line: the data name of nameLength bytes and the CRC
// written for it, then " size S" for each of its sizeLines Size lines mended
// to give size.
void AddReportCrc(ReportList& list, const void* name, std::size_t nameLength, std::uint32_t crc,
                  std::uint32_t sizeLines = 0, std::uint64_t size = 0);
// "none" among the old values, where no CRC line was dropped but more old
// values follow.
void AddReportOldNone(ReportList& list);
// "size WANT" among the old values: a mended Size line's old number, its
// digits of length bytes.
void AddReportOldSize(ReportList& list, const void* digits, std::uint64_t length);
// Items the list only counts, for those its maker did not keep.
void CountReportItems(ReportList& list, std::size_t count);
// A dropped CRC line's value (its second word) of length bytes, written
// like a name (AppendReportName) but cut past kReportValueShown bytes; "-"
// for a CRC line with none.
void AddReportOldValue(ReportList& list, const void* value, std::uint64_t length);
void ReleaseReportList(ReportList& list);

// Appends the verdict word ("FIXED" or "WRONG"), the CRC items after a space
// and joined by ", ", then " (old", the old values each after a space or
// " none", and ")". A list the line has no room for whole ends, after the
// items that fit, with ", ... (N more)" (for the old values " ... (N more)"),
// N counting the items left out.
void AppendRewriteVerdict(ReportText& line, const char* verdict, const ReportList& crcs,
                          const ReportList& olds);

// The report lines as the run keeps them: where they go, whether they go
// anywhere, the directory whose TIC files are reported now (as given, or
// nullptr for the current one), and its stop line, made when the directory
// is set so that a run that stops (out of memory, from a signal) need not
// make it: "DIR: STOPPED " and the reason, "interrupted" until another is
// put (the platform keeps it for its handlers, handler_reach.h).
struct Reports {
  HostReports host;
  bool wanted = false;
  bool failureShown = false;  // "Cannot write the log" has been shown
  const char* directory = nullptr;
  ReportText stopLine;
};

void SetReportDirectory(Reports& reports, const char* directory);

// Starts a TIC file's line: "PATH: ".
void StartTicReport(const Reports& reports, ReportText& line, const ShortString& ticName);
// Starts the directory's own line: "DIR: ".
void StartDirectoryReport(const Reports& reports, ReportText& line);
// What became of a line sent.
enum class ReportSent : std::uint8_t {
  kGoOn,         // written, or its failure shown and noted
  kInterrupted,  // the break key was acted on after the failure's message
  kReaderGone,   // standard output's reader has gone: nothing was shown
};

// Ends the line with the host's line end (host_conventions.h), writes it in
// one write and empties it for the next one. A line that cannot be written
// shows "Cannot write the log" (the first time) and becomes the run's status
// if it is its first failure; one whose reader has gone shows and notes
// nothing, and the run is to stop.
struct RunState;
[[nodiscard]] ReportSent SendReport(RunState& run, ReportText& line);
