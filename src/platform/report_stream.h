// Where report lines go: a log file opened once per run for appending, or
// standard output. Each line reaches its target in one write, so lines from
// runs in several directories sharing a log never mix; a line to the log
// gets the local time in front of it (TZ honoured), one to standard output
// none, since the collectors there stamp lines themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_errors.h"
#include "platform/log_file.h"
#include "text/time_stamp.h"

// The report lines' target as the run keeps it, made once for the run: the
// log's file, and whether the lines go to standard output (alone, or besides
// the log). Where they go, for the handler that writes the stop line, is in
// handler_reach.h.
struct HostReports {
  HostLog log;
  bool toStandardOutput = false;
};

// Opens the log at path (relative to the current directory) for appending,
// creating it (mode 0640 less the umask, never through anything that stands
// at the name) when missing. Only a log the run alone owns is taken: a
// regular file with one link, owned by the run's effective user or by root
// (on Windows by the run's account, SYSTEM or the administrators); a
// symbolic link, a FIFO, a hard link or another user's file planted at the
// name is refused. From then on the log is never read as a TIC file or a
// data file (log_file.h). Returns 0, or 3 when a directory on its way is
// missing, 5 when access is denied or the name is refused, or the DOS number
// of another failure; hostMessage then holds the host's wording of it.
[[nodiscard]] DosError HostOpenLog(HostReports& reports, const char* path,
                                   const char*& hostMessage);

// Report lines go to standard output from now on.
void HostReportToStandardOutput(HostReports& reports);

// Report lines that go to the log go to standard output as well, without the
// time (norkel -v).
void HostEchoReportsToStandardOutput(HostReports& reports);

// Whether report lines go to standard output.
[[nodiscard]] bool HostReportsToStandardOutput(const HostReports& reports);

// What a report line's write came to: the DOS number of its failure (101
// when the target was full), or that standard output is a pipe whose reader
// has gone (EPIPE; on Windows ERROR_NO_DATA or ERROR_BROKEN_PIPE), which is
// no DOS failure.
struct ReportWrite {
  DosError failure;
  bool readerGone = false;
};

// Writes a line in one write: line holds kStampRoom bytes of room, then
// count bytes of text ending in the host's line end (host_conventions.h). A
// log that took only a part of it is cut back to where the line began.
[[nodiscard]] ReportWrite HostWriteReport(HostReports& reports, char* line, std::size_t count);

// The directory's last line when the run stops early, kept by the caller:
// laid out as for HostWriteReport, its count bytes of text hold a prefix of
// prefix bytes ("DIR: STOPPED ") and then the reason a signal gives, with
// its line end, and it has room for reasons up to reasonRoom bytes after the
// prefix. nullptr for none.
void HostSetStopReport(char* line, std::size_t count, std::size_t prefix, std::size_t reasonRoom);

// Where HostWriteStopReport put the stop line.
enum class StopReportWrite : std::uint8_t {
  kElsewhere,       // to the log, or nowhere (none set)
  kStandardOutput,  // to standard output (written, or its failure passed over)
  kReaderGone,      // standard output's reader has gone
};

// Writes the stop line with reason (without its line end) in place of the
// signal's, cut to the room there is.
[[nodiscard]] StopReportWrite HostWriteStopReport(HostReports& reports, const char* reason);

// Async-signal-safe: writes the stop line as it was set, stamped with the
// time now.
void HostWriteStopReportFromSignal();
