// Where report lines go: a log file opened once per run for appending, or
// standard output. Each line reaches its target in one write, so lines from
// runs in several directories sharing a log never mix; a line to the log
// gets the local time in front of it (TZ honoured), one to standard output
// none, since the collectors there stamp lines themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/time_stamp.h"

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
std::uint16_t HostOpenLog(const char* path, const char*& hostMessage);

// Report lines go to standard output from now on.
void HostReportToStandardOutput();

// Report lines that go to the log go to standard output as well, without the
// time (norkel -v).
void HostEchoReportsToStandardOutput();

// Whether report lines go to standard output.
bool HostReportsToStandardOutput();

// What HostWriteReport returns when standard output is a pipe whose reader
// has gone (EPIPE; on Windows ERROR_NO_DATA or ERROR_BROKEN_PIPE): no DOS
// number, and too large to become an exit status by mistake.
constexpr std::uint16_t kReportReaderGone = 0x100;

// Writes a line in one write: line holds kStampRoom bytes of room, then
// count bytes of text ending in the host's line end (host_conventions.h). A
// log that took only a part of it is cut back to where the line began.
// Returns 0, 101 when the target was full, kReportReaderGone, or the DOS
// number of another failure.
std::uint16_t HostWriteReport(char* line, std::size_t count);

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
[[nodiscard]] StopReportWrite HostWriteStopReport(const char* reason);

// Async-signal-safe: writes the stop line as it was set, stamped with the
// time now.
void HostWriteStopReportFromSignal();
