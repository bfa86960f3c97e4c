#include "platform/report_stream.h"

#include <windows.h>

#include <cwchar>

#include "platform/dos_errors.h"
#include "platform/handler_reach.h"
#include "platform/log_file.h"
#include "platform/windows/file_security.h"
#include "platform/windows/host_message.h"
#include "platform/windows/log_name.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/write_all.h"
#include "text/time_stamp.h"

namespace {

// The target, whether it is the log (stamped) and whether standard output
// gets the lines too (echoed) are in handler_reach.h, for the stop line.
HandlerReach& reach = handlerReach;

HANDLE Target() {
  return Win(reach.reportTarget.load());
}

// FILETIME counts from 1601; the time stamp, seconds from 1970.
constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The log's last written bytes taken away again, through a handle of the
// same file that may set its end (the log's own appends only).
void CutBack(std::size_t written) {
  HANDLE writer = ReOpenFile(Target(), GENERIC_WRITE, kShareAll, 0);
  if (writer == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size;
  if (GetFileSizeEx(writer, &size) && size.QuadPart >= static_cast<LONGLONG>(written)) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = size.QuadPart - static_cast<LONGLONG>(written);
    SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
  }
  CloseHandle(writer);
}

// A log that took a part of the line (a full disk) is cut back to where the
// line began, as on POSIX.
ReportWrite WriteLine(HANDLE to, bool log, const char* bytes, std::size_t count) {
  std::size_t written;
  const std::uint32_t error = WriteAll(Host(to), bytes, count, written);
  if (error == 0 && written == count) return {};
  // A pipe whose reader has gone: Windows says ERROR_BROKEN_PIPE or
  // ERROR_NO_DATA (being closed), and ERROR_PIPE_NOT_CONNECTED where the
  // other end disconnected, which is also what wine makes of EPIPE.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED)
    return {kDosNoError, true};
  if (log && written > 0) CutBack(written);
  return {error == 0 ? kDosDiskFull : DosErrorFromWindows(error)};
}

// The local time now, as the system's time zone has it.
std::int64_t LocalSecondsNow() {
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  const std::int64_t ticks =
      static_cast<std::int64_t>(std::uint64_t{local.dwHighDateTime} << 32 | local.dwLowDateTime);
  return (ticks - kTicksFrom1601To1970) / kTicksPerSecond;
}

// READ_CONTROL for the owner; a log made here may be taken away again.
HANDLE OpenLogAs(const WidePath& path, DWORD disposition, DWORD access = 0) {
  return CreateFileW(path.text, FILE_APPEND_DATA | SYNCHRONIZE | READ_CONTROL | access, kShareAll,
                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

// The log as it is, or made afresh (made is then set); never made through a
// link that leads nowhere (under wine an open follows a POSIX link, and
// would make its target).
HANDLE OpenLog(const WidePath& path, bool& made) {
  made = false;
  HANDLE opened = OpenLogAs(path, OPEN_EXISTING);
  if (opened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return opened;
  opened = OpenLogAs(path, CREATE_NEW, DELETE);
  made = opened != INVALID_HANDLE_VALUE;
  if (opened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return opened;
  // Made by another run just now, or a link to nothing.
  opened = OpenLogAs(path, OPEN_EXISTING);
  if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
    SetLastError(ERROR_ACCESS_DENIED);
  return opened;
}

// A log refused after this run made it goes again: a refusal leaves nothing.
DosError Refused(const char*& hostMessage, HANDLE opened, bool made, const char* why) {
  if (made) {
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(opened, FileDispositionInfo, &gone, sizeof gone);
  }
  CloseHandle(opened);
  hostMessage = why;
  return kDosAccessDenied;
}

}  // namespace

void NoteLogName(HostLog& log, const wchar_t* name, std::size_t length) {
  static_assert(sizeof log.name / sizeof log.name[0] == MAX_PATH);
  log.named = length < MAX_PATH;
  if (!log.named) return;
  std::wmemcpy(log.name, name, length);
  log.name[length] = L'\0';
}

bool IsLogName(const HostLog* log, const wchar_t* name) {
  return log != nullptr && log->named &&
         CompareStringOrdinal(name, -1, log->name, -1, TRUE) == CSTR_EQUAL;
}

// Shared with every reader and writer, so that runs in several directories,
// and the sysop's tools, may all have the log open; each line is one append.
DosError HostOpenLog(HostReports& reports, const char* path, const char*& hostMessage) {
  static WidePath full;
  if (!UserPathOf(path, full)) {
    hostMessage = HostMessageOf(ERROR_PATH_NOT_FOUND);
    return kDosPathNotFound;
  }
  bool made = false;
  HANDLE opened = OpenLog(full, made);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    hostMessage = HostMessageOf(error);
    return DosPathErrorFromWindows(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return Refused(hostMessage, opened, made, "Not a regular file");
  // A link the listing does not show as one (a POSIX link under wine) shows
  // in the final path.
  if (!IsPathItself(Host(opened), full))
    return Refused(hostMessage, opened, made, "A link, not a file");
  if (info.nNumberOfLinks != 1)
    return Refused(hostMessage, opened, made, "A file with other links");
  if (!OwnedByTheRunOrTheSystem(Host(opened)))
    return Refused(hostMessage, opened, made, "Owned by another user");
  NoteLogFile(reports.log, info.dwVolumeSerialNumber,
              std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
  std::size_t cut = full.length;
  while (cut > 0 && full.text[cut - 1] != L'\\') --cut;
  NoteLogName(reports.log, full.text + cut, full.length - cut);
  reach.reportTarget = Host(opened);
  reach.reportStamped = true;
  return kDosNoError;
}

void HostReportToStandardOutput(HostReports& reports) {
  reach.reportTarget = Host(GetStdHandle(STD_OUTPUT_HANDLE));
  reach.reportStamped = false;
  reports.toStandardOutput = true;
}

void HostEchoReportsToStandardOutput(HostReports& reports) {
  if (reports.toStandardOutput) return;
  reports.toStandardOutput = true;
  reach.reportEchoed = true;
}

bool HostReportsToStandardOutput(const HostReports& reports) {
  return reports.toStandardOutput;
}

namespace {

// As on POSIX: the log's line, and the same without the stamp on standard
// output where it goes there too.
ReportWrite WriteReport(char* line, std::size_t count) {
  const HANDLE target = Target();
  if (!reach.reportStamped) return WriteLine(target, false, line + kStampRoom, count);
  PutTimeStamp(LocalSecondsNow(), line);
  const ReportWrite logged = WriteLine(target, true, line, kStampRoom + count);
  if (!reach.reportEchoed) return logged;
  const ReportWrite shown =
      WriteLine(GetStdHandle(STD_OUTPUT_HANDLE), false, line + kStampRoom, count);
  return shown.readerGone || !logged.failure ? shown : logged;
}

}  // namespace

ReportWrite HostWriteReport(HostReports&, char* line, std::size_t count) {
  return WriteReport(line, count);
}

// From the control handler's thread, where any call may be made.
void HostWriteStopReportFromSignal() {
  const StopLine& stop = reach.stop;
  const std::size_t count = stop.count;
  if (count != 0 && Target() != INVALID_HANDLE_VALUE)
    static_cast<void>(WriteReport(stop.line, count));
}
