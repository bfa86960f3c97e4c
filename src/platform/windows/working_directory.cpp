#include "platform/working_directory.h"

#include <windows.h>

#include "platform/dos_errors.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"

namespace {

// Told as Windows tells a failure of a folder: a missing last part, which
// CreateFileW reports as a missing file, is a folder whose path is not found
// (as cmd's cd says), with the system's text for that.
std::uint16_t Failure(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
  return DosPathErrorFromWindows(error);
}

}  // namespace

std::uint16_t HostOpenWorkDirectory(const char* path, HostHandle& handle) {
  static WidePath full;
  if (!UserPathOf(path, full)) return Failure(ERROR_PATH_NOT_FOUND);
  HANDLE opened = OpenToLookAt(full, FILE_READ_ATTRIBUTES);
  if (opened == INVALID_HANDLE_VALUE) return Failure(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(opened);
    return Failure(ERROR_DIRECTORY);
  }
  handle = Host(opened);
  return 0;
}

bool HostIsFile(const char* path) {
  static WidePath full;
  if (!UserPathOf(path, full)) return false;
  const DWORD attributes = GetFileAttributesW(full.text);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void HostWorkDirectoryIdentity(HostHandle handle, std::uint64_t& device, std::uint64_t& inode) {
  BY_HANDLE_FILE_INFORMATION info = {};
  (void)GetFileInformationByHandle(Win(handle), &info);
  device = info.dwVolumeSerialNumber;
  inode = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
}

// The directory becomes the run's working directory (wide_path.h); the
// process's own current directory stays where the program was started.
std::uint16_t HostEnterWorkDirectory(HostHandle handle) {
  static WidePath final;
  // LastDosError reads the error FinalPathOf left, so no other system call may come between them.
  if (!FinalPathOf(handle, final)) return LastDosError();
  SetWorkingDirectory(handle, final);
  return 0;
}

void HostCloseWorkDirectory(HostHandle handle) {
  CloseHandle(Win(handle));
}
