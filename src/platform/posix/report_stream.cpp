#include "platform/report_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos_errors.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/retried_calls.h"
#include "platform/stop_report.h"
#include "text/time_stamp.h"

namespace {

int target = -1;
bool stamped = false;
// The local time's distance from UTC when a line was last stamped outside a
// signal handler, where the C library's conversion may not be called.
volatile long utcOffset = 0;

std::uint16_t WriteLine(const char* bytes, std::size_t count) {
  std::size_t written;
  int error = WriteAll(target, bytes, count, written);
  if (error == EPIPE) return kReportReaderGone;
  if (IsDiskFullErrno(error) || (error == 0 && written < count)) return kDosDiskFull;
  return error == 0 ? 0 : DosErrorFromErrno(error);
}

void NoteUtcOffset(time_t now) {
  struct tm local;
  if (localtime_r(&now, &local) != nullptr) utcOffset = local.tm_gmtoff;
}

// The line laid out as HostWriteReport takes it, stamped in a log.
std::uint16_t WriteStamped(char* line, std::size_t count, std::int64_t now) {
  if (!stamped) return WriteLine(line + kStampRoom, count);
  PutTimeStamp(now + utcOffset, line);
  return WriteLine(line, kStampRoom + count);
}

}  // namespace

std::uint16_t HostOpenLog(const char* path, const char*& hostMessage) {
  int fd = OpenAtRetrying(AT_FDCWD, path,
                          O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int failure = errno;
    hostMessage = strerror(failure);
    // A link (refused by O_NOFOLLOW) and a FIFO nobody reads are no log.
    if (failure == ELOOP || failure == ENXIO) return kDosAccessDenied;
    return DosErrorFromPathErrno(failure);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    hostMessage = "Not a regular file";
    return kDosAccessDenied;
  }
  target = fd;
  stamped = true;
  NoteUtcOffset(time(nullptr));
  return 0;
}

void HostReportToStandardOutput() {
  target = STDOUT_FILENO;
  stamped = false;
}

bool HostReportsToStandardOutput() {
  return target == STDOUT_FILENO;
}

std::uint16_t HostWriteReport(char* line, std::size_t count) {
  const time_t now = time(nullptr);
  if (stamped) NoteUtcOffset(now);
  return WriteStamped(line, count, now);
}

void HostWriteStopReportFromSignal() {
  const StopLine& stop = CurrentStopLine();
  const std::size_t count = stop.count;
  if (count == 0 || target < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  WriteStamped(stop.line, count, now.tv_sec);
}
