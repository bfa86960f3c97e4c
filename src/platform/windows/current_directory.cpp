#include "platform/current_directory.h"

#include <windows.h>

#include "platform/windows/directory_mutex.h"
#include "platform/windows/own_names.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"

namespace {

HANDLE directory = INVALID_HANDLE_VALUE;
HANDLE mutex = nullptr;
bool owned = false;

// Whether some process holds the directory open and denies others the
// adding of files: renames into it would fail meanwhile, so the run waits
// as it waits for another run. (A handle that asks to add files but shares
// everything disturbs no one.)
bool HeldWithoutWriteSharing() {
  HANDLE probe = CreateFileW(WorkingDirectory().text, FILE_ADD_FILE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

// The run's handle of the directory is shared with everyone; its final path
// becomes the working directory, which the search lists, and against which
// the final path of every file opened in it is checked.
DosError HostOpenCurrentDirectory() {
  if (directory != INVALID_HANDLE_VALUE) return kDosNoError;
  directory = OpenToLookAt(WorkingDirectory(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES);
  if (directory == INVALID_HANDLE_VALUE) return LastDosError();
  static WidePath final;
  if (!FinalPathOf(Host(directory), final)) {
    const DosError failure = LastDosError();
    CloseHandle(directory);
    directory = INVALID_HANDLE_VALUE;
    return failure;
  }
  SetWorkingDirectory(Host(directory), final);
  return kDosNoError;
}

// The lock is a mutex: no run makes a file for it.
void HostLockCreatesNothing() {}

// The mutex is owned by the thread that took it, the run's only one.
DirectoryLock HostTryLockCurrentDirectory(DosError& failure) {
  if (mutex == nullptr) {
    mutex = OpenDirectoryMutex(directory);
    if (mutex == nullptr) {
      failure = LastDosError();
      return DirectoryLock::Failed;
    }
  }
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_TIMEOUT) return DirectoryLock::Busy;
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    failure = LastDosError();
    return DirectoryLock::Failed;
  }
  if (HeldWithoutWriteSharing()) {
    ReleaseMutex(mutex);
    return DirectoryLock::Busy;
  }
  owned = true;
  return DirectoryLock::Held;
}

// Windows does not say who owns a mutex, nor who holds the directory open:
// the line is the one for another run, as it always was here.
LockHolder HostLockHolder() {
  LockHolder holder;
  holder.kind = LockHolderKind::kSameProgram;
  return holder;
}

void HostReleaseDirectory() {
  ForgetOwnNames();
  if (owned) ReleaseMutex(mutex);
  owned = false;
  if (mutex != nullptr) CloseHandle(mutex);
  mutex = nullptr;
  if (directory != INVALID_HANDLE_VALUE) CloseHandle(directory);
  directory = INVALID_HANDLE_VALUE;
}

// NTFS journals its directories' entries: a rename is durable without a flush.
void HostNoteDirectoryChanged() {}

DosError HostFlushDirectory() {
  return kDosNoError;
}
