#include "platform/report_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos_errors.h"
#include "platform/handler_reach.h"
#include "platform/log_file.h"
#include "platform/posix/beneath.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/retried_calls.h"
#include "text/time_stamp.h"

namespace {

// The target, whether it is the log (stamped) and whether standard output
// gets the lines too (echoed) are in handler_reach.h, for the stop line, and
// so is the local time's distance from UTC when a line was last stamped
// outside a signal handler, where the C library's conversion may not be
// called.
HandlerReach& reach = handlerReach;

// A new log is the run's user's and its group's to read, no one else's.
constexpr mode_t kNewLogMode = 0640;

// The whole line in one write: a line is shorter than PIPE_BUF, so a pipe
// takes it whole or not at all. A log that takes only a part of it (a full
// disk) is cut back to where the line began, so that no part line stays for
// the next line to be glued to: with O_APPEND the offset after the write is
// the end of what it wrote. Only while that part is still the log's end:
// another run's line after it stays, and the file never grows by the cut.
// Async-signal-safe.
ReportWrite WriteLine(int fd, bool log, const char* bytes, std::size_t count) {
  std::size_t written;
  int error = WriteAll(fd, bytes, count, written);
  if (error == 0 && written == count) return {};
  if (error == EPIPE) return {kDosNoError, true};
  if (log && written > 0) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end >= static_cast<off_t>(written) && fstat(fd, &st) == 0 && st.st_size == end) {
      int rc;
      do {
        rc = ftruncate(fd, end - static_cast<off_t>(written));
      } while (rc != 0 && errno == EINTR);
    }
  }
  if (error == 0 || IsDiskFullErrno(error)) return {kDosDiskFull};
  return {DosErrorFromErrno(error)};
}

// Why the open file at fd is no log of this run, or nullptr when it is one:
// a regular file with one link, the run's effective user's or root's, so
// that no other user can plant a file (or a link to one) at its name for
// the run to write into, nor read what the run writes there.
const char* NotALog(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "Not a regular file";
  if (st.st_nlink != 1) return "A file with other links";
  if (st.st_uid != geteuid() && st.st_uid != 0) return "Owned by another user";
  return nullptr;
}

// The log as it is or, when missing, made afresh (O_EXCL: never through
// anything planted at the name meanwhile), in its folder; -1 with errno set.
int OpenLogIn(int folder, const char* name) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  int fd = OpenAtRetrying(folder, name, kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = OpenAtRetrying(folder, name, kFlags | O_CREAT | O_EXCL, kNewLogMode);
  // Made by another run just now, or a link planted there.
  if (fd < 0 && errno == EEXIST) fd = OpenAtRetrying(folder, name, kFlags);
  return fd;
}

// The failure of the log's open, and why: its DOS number and the reason shown.
struct LogRefusal {
  DosError code;
  const char* reason;
};

LogRefusal RefusalOf(int error, bool atTheLog) {
  // Refused by O_NOFOLLOW: the log's own name is never followed.
  if (atTheLog && error == ELOOP) return {kDosAccessDenied, "Not a regular file: a symbolic link"};
  if (!atTheLog && error == EXDEV)
    return {kDosAccessDenied, "Another user's symbolic link on the way"};
  // Too many links on the way, and a FIFO nobody reads, are no log either.
  if (error == ELOOP || error == ENXIO) return {kDosAccessDenied, strerror(error)};
  return {DosErrorFromPathErrno(error), strerror(error)};
}

// The log's folder is walked to from "/" (or from the folder the run was
// started in), following only links of root's or the run's own user's; the
// log itself is then opened in it.
int OpenLog(const char* path, LogRefusal& refusal) {
  int folder = -1;
  char name[NAME_MAX + 1];
  int error = OpenFolderOf(AT_FDCWD, path, geteuid(), folder, name);
  if (error != 0) {
    refusal = RefusalOf(error, false);
    return -1;
  }
  const int fd = OpenLogIn(folder, name);
  if (fd < 0) refusal = RefusalOf(errno, true);
  close(folder);
  return fd;
}

void NoteUtcOffset(time_t now) {
  struct tm local;
  if (localtime_r(&now, &local) != nullptr)
    reach.utcOffset = static_cast<std::sig_atomic_t>(local.tm_gmtoff);
}

// The line laid out as HostWriteReport takes it, stamped in a log, and
// without the stamp on standard output where it goes there too. A reader of
// standard output that has gone says the most.
ReportWrite WriteStamped(char* line, std::size_t count, std::int64_t now) {
  const int target = reach.reportFd;
  if (!reach.reportStamped) return WriteLine(target, false, line + kStampRoom, count);
  PutTimeStamp(now + reach.utcOffset, line);
  const ReportWrite logged = WriteLine(target, true, line, kStampRoom + count);
  if (!reach.reportEchoed) return logged;
  const ReportWrite shown = WriteLine(STDOUT_FILENO, false, line + kStampRoom, count);
  return shown.readerGone || !logged.failure ? shown : logged;
}

}  // namespace

DosError HostOpenLog(HostReports& reports, const char* path, const char*& hostMessage) {
  LogRefusal refusal{};
  int fd = OpenLog(path, refusal);
  if (fd < 0) {
    hostMessage = refusal.reason;
    return refusal.code;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const DosError failure = DosErrorFromErrno(errno);
    hostMessage = strerror(errno);
    close(fd);
    return failure;
  }
  if (const char* why = NotALog(st)) {
    close(fd);
    hostMessage = why;
    return kDosAccessDenied;
  }
  NoteLogFile(reports.log, st.st_dev, st.st_ino);
  reach.reportFd = fd;
  reach.reportStamped = 1;
  NoteUtcOffset(time(nullptr));
  return kDosNoError;
}

void HostReportToStandardOutput(HostReports& reports) {
  reports.toStandardOutput = true;
  reach.reportFd = STDOUT_FILENO;
  reach.reportStamped = 0;
}

void HostEchoReportsToStandardOutput(HostReports& reports) {
  if (reports.toStandardOutput) return;
  reports.toStandardOutput = true;
  reach.reportEchoed = 1;
}

bool HostReportsToStandardOutput(const HostReports& reports) {
  return reports.toStandardOutput;
}

ReportWrite HostWriteReport(HostReports&, char* line, std::size_t count) {
  const time_t now = time(nullptr);
  if (reach.reportStamped) NoteUtcOffset(now);
  return WriteStamped(line, count, now);
}

void HostWriteStopReportFromSignal() {
  const StopLine& stop = reach.stop;
  const std::size_t count = stop.count;
  if (count == 0 || reach.reportFd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  static_cast<void>(WriteStamped(stop.line, count, now.tv_sec));
}
