#include "platform/report_stream.h"

#include <windows.h>

#include <cwchar>

#include "platform/dos_errors.h"
#include "platform/log_file.h"
#include "platform/stop_report.h"
#include "platform/windows/file_security.h"
#include "platform/windows/host_message.h"
#include "platform/windows/log_name.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/write_all.h"
#include "text/time_stamp.h"

namespace {

HANDLE target = INVALID_HANDLE_VALUE;
bool stamped = false;  // the target is the log
bool toStandardOutput = false;
bool echoed = false;  // the log's lines go to standard output too
// The log's last component, as its path gave it (log_name.h).
wchar_t logName[MAX_PATH];
bool logNamed = false;

// FILETIME counts from 1601; the time stamp, seconds from 1970.
constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The log's last written bytes taken away again, through a handle of the
// same file that may set its end (the log's own appends only).
void CutBack(std::size_t written) {
  HANDLE writer = ReOpenFile(target, GENERIC_WRITE, kShareAll, 0);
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
std::uint16_t WriteLine(HANDLE to, bool log, const char* bytes, std::size_t count) {
  std::size_t written;
  const std::uint32_t error = WriteAll(Host(to), bytes, count, written);
  if (error == 0 && written == count) return 0;
  // A pipe whose reader has gone: Windows says ERROR_BROKEN_PIPE or
  // ERROR_NO_DATA (being closed), and ERROR_PIPE_NOT_CONNECTED where the
  // other end disconnected, which is also what wine makes of EPIPE.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED)
    return kReportReaderGone;
  if (log && written > 0) CutBack(written);
  return error == 0 ? kDosDiskFull : DosErrorFromWindows(error);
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
std::uint16_t Refused(const char*& hostMessage, HANDLE opened, bool made, const char* why) {
  if (made) {
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(opened, FileDispositionInfo, &gone, sizeof gone);
  }
  CloseHandle(opened);
  hostMessage = why;
  return kDosAccessDenied;
}

}  // namespace

void NoteLogName(const wchar_t* name, std::size_t length) {
  logNamed = length < MAX_PATH;
  if (!logNamed) return;
  std::wmemcpy(logName, name, length);
  logName[length] = L'\0';
}

bool IsLogName(const wchar_t* name) {
  return logNamed && CompareStringOrdinal(name, -1, logName, -1, TRUE) == CSTR_EQUAL;
}

// Shared with every reader and writer, so that runs in several directories,
// and the sysop's tools, may all have the log open; each line is one append.
std::uint16_t HostOpenLog(const char* path, const char*& hostMessage) {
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
  NoteLogFile(info.dwVolumeSerialNumber,
              std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
  std::size_t cut = full.length;
  while (cut > 0 && full.text[cut - 1] != L'\\') --cut;
  NoteLogName(full.text + cut, full.length - cut);
  target = opened;
  stamped = true;
  return 0;
}

void HostReportToStandardOutput() {
  target = GetStdHandle(STD_OUTPUT_HANDLE);
  stamped = false;
  toStandardOutput = true;
}

void HostEchoReportsToStandardOutput() {
  echoed = !toStandardOutput;
}

bool HostReportsToStandardOutput() {
  return toStandardOutput || echoed;
}

// As on POSIX: the log's line, and the same without the stamp on standard
// output where it goes there too.
std::uint16_t HostWriteReport(char* line, std::size_t count) {
  if (!stamped) return WriteLine(target, false, line + kStampRoom, count);
  PutTimeStamp(LocalSecondsNow(), line);
  const std::uint16_t logged = WriteLine(target, true, line, kStampRoom + count);
  if (!echoed) return logged;
  const std::uint16_t shown =
      WriteLine(GetStdHandle(STD_OUTPUT_HANDLE), false, line + kStampRoom, count);
  return shown == kReportReaderGone || logged == 0 ? shown : logged;
}

// From the control handler's thread, where any call may be made.
void HostWriteStopReportFromSignal() {
  const StopLine& stop = CurrentStopLine();
  const std::size_t count = stop.count;
  if (count != 0 && target != INVALID_HANDLE_VALUE) HostWriteReport(stop.line, count);
}
