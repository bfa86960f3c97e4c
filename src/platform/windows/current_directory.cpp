#include "platform/current_directory.h"

#include <windows.h>

#include <initializer_list>

#include "platform/break_key.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/windows_errors.h"

namespace {

HANDLE directory = INVALID_HANDLE_VALUE;
HANDLE lock = INVALID_HANDLE_VALUE;

// The lock is the directory opened for adding files, shared for reading and
// deleting but not for writing: a second such open fails with 32, whoever
// makes it, while listing, creating and renaming in the directory go on.
// (LockFileEx refuses directory handles, and a named mutex is per session: a
// scheduled task and a run by hand would not see each other's.)
DirectoryLock TryLock(std::uint16_t& failure) {
  lock = CreateFileW(WorkingDirectory().text, FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (lock != INVALID_HANDLE_VALUE) return DirectoryLock::Held;
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return DirectoryLock::Busy;
  failure = DosErrorFromWindows(error);
  return DirectoryLock::Failed;
}

}  // namespace

// The handle that the run reads the directory through is shared with
// everyone; its final path becomes the working directory, so that the final
// path of every file opened in it can be checked against it.
std::uint16_t HostOpenCurrentDirectory() {
  if (directory != INVALID_HANDLE_VALUE) return 0;
  directory = CreateFileW(WorkingDirectory().text, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return LastDosError();
  static WidePath final;
  if (!FinalPathOf(reinterpret_cast<HostHandle>(directory), final)) {
    const std::uint16_t failure = LastDosError();
    CloseHandle(directory);
    directory = INVALID_HANDLE_VALUE;
    return failure;
  }
  SetWorkingDirectory(final);
  return 0;
}

// The lock is an open of the directory itself: no run makes a file for it.
void HostLockCreatesNothing() {}

DirectoryLock HostTryLockCurrentDirectory(std::uint16_t& failure) {
  return TryLock(failure);
}

// Asked again and again, as on every host, so that the break key is seen
// between two asks.
DirectoryLock HostWaitForDirectoryLock(std::uint16_t& failure) {
  constexpr DWORD kPauseMilliseconds = 50;
  for (;;) {
    if (BreakRequestPending()) return DirectoryLock::Busy;
    DirectoryLock ask = TryLock(failure);
    if (ask != DirectoryLock::Busy) return ask;
    Sleep(kPauseMilliseconds);
  }
}

void HostReleaseDirectory() {
  for (HANDLE* handle : {&lock, &directory}) {
    if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
  }
}

// NTFS journals its directories' entries: a rename is durable without a flush.
void HostNoteDirectoryChanged() {}

void HostFlushDirectory() {}
