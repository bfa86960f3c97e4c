#include "platform/current_directory.h"

#include <windows.h>

#include "platform/windows/directory_mutex.h"
#include "platform/windows/own_names.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"

namespace {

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
DosError HostOpenCurrentDirectory(HostDirectory& directory) {
  if (directory.handle != kNoHandle) return kDosNoError;
  HANDLE opened = OpenToLookAt(WorkingDirectory(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES);
  if (opened == INVALID_HANDLE_VALUE) return LastDosError();
  static WidePath final;
  if (!FinalPathOf(Host(opened), final)) {
    const DosError failure = LastDosError();
    CloseHandle(opened);
    return failure;
  }
  SetWorkingDirectory(Host(opened), final);
  directory.handle = Host(opened);
  return kDosNoError;
}

// The mutex is owned by the thread that took it, the run's only one. The lock
// is a mutex: no run makes a file for it.
DirectoryLock HostTryLockCurrentDirectory(HostDirectory& directory, DosError& failure) {
  HANDLE mutex = Win(directory.facts.mutex);
  if (mutex == nullptr) {
    mutex = OpenDirectoryMutex(Win(directory.handle));
    if (mutex == nullptr) {
      failure = LastDosError();
      return DirectoryLock::Failed;
    }
    directory.facts.mutex = Host(mutex);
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
  directory.facts.owned = true;
  return DirectoryLock::Held;
}

// Windows does not say who owns a mutex, nor who holds the directory open:
// the line is the one for another run, as it always was here.
LockHolder HostLockHolder(const HostDirectory&) {
  LockHolder holder;
  holder.kind = LockHolderKind::kSameProgram;
  return holder;
}

void HostReleaseDirectory(HostDirectory& directory) {
  ForgetOwnNames(directory);
  HANDLE mutex = Win(directory.facts.mutex);
  if (directory.facts.owned) ReleaseMutex(mutex);
  if (mutex != nullptr) CloseHandle(mutex);
  if (directory.handle != kNoHandle) CloseHandle(Win(directory.handle));
  directory.handle = kNoHandle;
  directory.facts = DirectoryFacts{};
}

// NTFS journals its directories' entries: a rename is durable without a flush.
void HostNoteDirectoryChanged(HostDirectory&) {}

DosError HostFlushDirectory(HostDirectory&) {
  return kDosNoError;
}

void HostFlushDirectoryFromSignal() {}
