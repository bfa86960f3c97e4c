/*
 * Sends report lines to one current target, a log or standard output, and keeps a stop line that a
 * signal handler can write. HostOpenLog or HostReportToStandardOutput chooses the target first;
 * stamped then decides whether a line goes out from its stamp room or from its text. Ordinary
 * stamped writes refresh utcOffset, and the signal path reuses it, with the stamp worked out by
 * plain arithmetic.
 */
#include "platform/report_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#include "platform/dos_errors.h"
#include "platform/write_all.h"
#include "text/decimal_string.h"

namespace {

// Stays -1 until a target is chosen, which the signal path takes as nothing to write to.
int target = -1;
bool stamped = false;
// The local time's distance from UTC when a line was last stamped outside a
// signal handler, where the C library's conversion may not be called.
volatile long utcOffset = 0;
// Borrowed, not copied: the caller's buffer must stay valid and writable until another line or
// nullptr is set.
char* stopLine = nullptr;
std::size_t stopCount = 0;

constexpr std::uint16_t kDosPathNotFound = 3;
constexpr std::uint16_t kDosDiskFull = 101;

bool LeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "YYYY-MM-DD HH:MM:SS " for seconds since 1970 in local time, by plain
// arithmetic, so that a signal handler may call it.
void PutStamp(std::int64_t local, char* out) {
  // The loops below only count forward from 1970, so earlier times are shown as its first second.
  if (local < 0) local = 0;
  std::int64_t days = local / 86400;
  unsigned second = static_cast<unsigned>(local % 86400);
  unsigned year = 1970;
  while (days >= (LeapYear(year) ? 366 : 365)) days -= LeapYear(year++) ? 366 : 365;
  static const unsigned char kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned month = 0;
  // days is now counted from 0 within the year: 59 in 1970, less 31 for January and 28 for
  // February, leaves 0 in March, shown as 03-01.
  for (;; ++month) {
    unsigned length = kMonthDays[month] + (month == 1 && LeapYear(year) ? 1 : 0);
    if (days < length) break;
    days -= length;
  }
  PutDecimal(year, 4, out);
  out[4] = '-';
  PutDecimal(month + 1, 2, out + 5);
  out[7] = '-';
  PutDecimal(static_cast<unsigned>(days) + 1, 2, out + 8);
  out[10] = ' ';
  PutDecimal(second / 3600, 2, out + 11);
  out[13] = ':';
  PutDecimal(second / 60 % 60, 2, out + 14);
  out[16] = ':';
  PutDecimal(second % 60, 2, out + 17);
  out[19] = ' ';
}

std::uint16_t WriteLine(const char* bytes, std::size_t count) {
  std::size_t written;
  int error = WriteAll(target, bytes, count, written);
  // A quota, a file-size limit and a write that stopped short without an error are all reported as
  // a full disk.
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || (error == 0 && written < count))
    return kDosDiskFull;
  return error == 0 ? 0 : DosErrorFromErrno(error);
}

void NoteUtcOffset(time_t now) {
  struct tm local;
  if (localtime_r(&now, &local) != nullptr) utcOffset = local.tm_gmtoff;
}

}  // namespace

std::uint16_t HostOpenLog(const char* path, const char*& hostMessage) {
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting for a reader when the name is a FIFO; it fails with
    // ENXIO instead.
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
              0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int failure = errno;
    hostMessage = strerror(failure);
    if (failure == ENOENT || failure == ENOTDIR) return kDosPathNotFound;
    // A link (refused by O_NOFOLLOW) and a FIFO nobody reads are no log.
    if (failure == ELOOP || failure == ENXIO) return kDosAccessDenied;
    return DosErrorFromErrno(failure);
  }
  struct stat st;
  // Asks about the opened descriptor, not the name, so the answer holds for the very file that
  // will be written. It also catches a FIFO that does have a reader.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    hostMessage = "Not a regular file";
    return kDosAccessDenied;
  }
  // Set only after every check has passed, so a failed open leaves the earlier target in use.
  target = fd;
  stamped = true;
  NoteUtcOffset(time(nullptr));
  return 0;
}

void HostReportToStandardOutput() {
  target = STDOUT_FILENO;
  stamped = false;
}

std::uint16_t HostWriteReport(char* line, std::size_t count) {
  // Without a stamp the write starts past the room, so its unfilled bytes are never sent.
  if (!stamped) return WriteLine(line + kStampRoom, count);
  time_t now = time(nullptr);
  NoteUtcOffset(now);
  PutStamp(static_cast<std::int64_t>(now) + utcOffset, line);
  return WriteLine(line, kStampRoom + count);
}

void HostSetStopReport(char* line, std::size_t count) {
  stopLine = line;
  stopCount = count;
}

void HostWriteStopReportFromSignal() {
  if (stopLine == nullptr || target < 0) return;
  if (!stamped) {
    WriteLine(stopLine + kStampRoom, stopCount);
    return;
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  PutStamp(static_cast<std::int64_t>(now.tv_sec) + utcOffset, stopLine);
  WriteLine(stopLine, kStampRoom + stopCount);
}
