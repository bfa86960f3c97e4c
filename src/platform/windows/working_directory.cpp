#include "platform/working_directory.h"

#include <windows.h>

#include "platform/dos_errors.h"
#include "platform/windows/host_message.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/windows_errors.h"

namespace {

std::uint16_t Failure(DWORD error, const char*& hostMessage) {
  hostMessage = HostMessageOf(error);
  const std::uint16_t failure = DosErrorFromWindows(error);
  return failure == kDosFileNotFound ? kDosPathNotFound : failure;
}

}  // namespace

std::uint16_t HostOpenWorkDirectory(const char* path, HostHandle& handle,
                                    const char*& hostMessage) {
  static WidePath full;
  if (!UserPathOf(path, full)) return Failure(ERROR_PATH_NOT_FOUND, hostMessage);
  HANDLE opened = CreateFileW(full.text, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return Failure(GetLastError(), hostMessage);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(opened);
    return Failure(ERROR_DIRECTORY, hostMessage);
  }
  handle = reinterpret_cast<HostHandle>(opened);
  return 0;
}

// The directory becomes the run's working directory (wide_path.h); the
// process's own current directory stays where the program was started.
std::uint16_t HostEnterWorkDirectory(HostHandle handle) {
  static WidePath final;
  if (!FinalPathOf(handle, final)) return LastDosError();
  SetWorkingDirectory(handle, final);
  return 0;
}

void HostCloseWorkDirectory(HostHandle handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}
