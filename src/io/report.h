// Report lines: what became of each TIC file, one line each, "PATH: VERDICT",
// for the log (norkel --log) or standard output (--log=-, --check). PATH is
// the directory as given, the host's separator ('/', on Windows '\') unless
// the directory ends in one, and the TIC file's name (the name alone when no
// directory was given). Every byte taken from outside (a name, a value of a
// TIC) is written as text/report_escape.h says, and the directory as the host
// writes it (host_conventions.h), so nothing read can put a line end or an
// escape sequence into a log. A directory's own lines (a lock that failed, a
// run that stopped) have the directory as PATH, "." when none was given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/short_string.h"

// A line being built, with room for the time stamp in front. Grown as
// needed; a line that memory cannot hold is lost, and its sending fails
// as a write of the log would (8).
struct ReportText {
  char* bytes = nullptr;
  std::size_t used = 0, room = 0;  // used counts the stamp's room too
  bool lost = false;
};

void AppendReportText(ReportText& text, const char* plain);
void AppendReportBytes(ReportText& text, const void* bytes, std::size_t count);
// The bytes as text/report_escape.h writes them.
void AppendReportEscaped(ReportText& text, const void* bytes, std::size_t count);
// Appends what part holds after its stamp room; false when it holds nothing.
bool AppendReportPart(ReportText& text, const ReportText& part);
void ReleaseReportText(ReportText& text);

// Whether report lines go anywhere in this run.
bool ReportsWanted();
void WantReports();

// The directory whose TIC files are reported now: as given, or nullptr for
// the current one. Its stop line ("DIR: STOPPED " and a reason) is made here
// and handed to the platform, which writes it when the run stops early.
void SetReportDirectory(const char* directory);

// Starts a TIC file's line: "PATH: ".
void StartTicReport(ReportText& line, const ShortString& ticName);
// Starts the directory's own line: "DIR: ".
void StartDirectoryReport(ReportText& line);
// What became of a line sent.
enum class ReportSent : std::uint8_t {
  kGoOn,         // written, or its failure shown and noted
  kInterrupted,  // the break key was acted on after the failure's message
  kReaderGone,   // standard output's reader has gone: nothing was shown
};

// Ends the line with LF, writes it and empties it for the next one. A line
// that cannot be written shows "Cannot write the log" (the first time) and
// becomes the run's status if it is its first failure; one whose reader has
// gone shows and notes nothing, and the run is to stop.
[[nodiscard]] ReportSent SendReport(ReportText& line);
