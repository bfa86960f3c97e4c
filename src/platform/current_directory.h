// The directory a run works in, as the run holds it: one handle, opened
// once, that the lock, the directory search, the letter-case lookup and the
// flush all use (on Windows the search lists the handle's final path, and
// the lock is named after the handle's file); an exclusive lock, so that two
// runs in one directory never share their temporary file; and the flush of
// the directory's entries, made once for all the renames of a run. On POSIX
// hosts the lock is the host's advisory lock on the directory itself; where
// the file system does not support that (network and FUSE file systems), a
// lock on the file NORKEL.LCK in the directory, made when missing and never
// removed, and used only while it is a regular file of one link, owned by
// the run's user, that no one else may read or write, so that no other user
// can plant one or open it to hold the lock. On Windows it is a named mutex
// of the directory (windows/directory_mutex.h). The host drops it when the
// process ends, however it ends. Waiting for it is lock_wait.h's.
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"
#include "platform/host_handle.h"
#include "platform/log_file.h"
#include "text/short_string.h"
#if defined(_WIN32)
#include "platform/windows/directory_facts.h"
#else
#include "platform/posix/directory_facts.h"
#endif

// The directory as the run holds it, made by the driver for each directory
// it works in and handed to every service that works there; the host keeps
// what it learns of the directory in facts, which callers never read.
struct HostDirectory {
  HostHandle handle = kNoHandle;
  // The run's log, never one of the directory's files (log_file.h).
  const HostLog* log = nullptr;
  // The lock may make its file; a run that writes nothing (a check) makes
  // none, and a lock file that is not there yet is then no lock to be had.
  bool mayCreate = true;
  DirectoryFacts facts;
};

// Opens the run's handle of the current directory, for reading it, unless it
// is open already; 0, or the DOS number of the failure (a directory that may
// not be read, say).
DosError HostOpenCurrentDirectory(HostDirectory& directory);

enum class DirectoryLock { Held, Busy, Failed };

// Asks for the lock once, without waiting, once the handle is open. Failed:
// neither lock could be taken for a reason other than another process
// holding it (a NORKEL.LCK planted by another user, say); failure is then
// its DOS number.
DirectoryLock HostTryLockCurrentDirectory(HostDirectory& directory, DosError& failure);

// Who holds the lock, as far as the host can tell. kSameProgram: a process
// of the run's own user whose program is the run's own file, another run.
// kNamedProcess: any other process that the run can see holding the lock
// now, by its number and its command name (outside text of any bytes).
// kUnknown: a holder the run may not look into (another user's process, to
// a run that is not root's), a number that no longer belongs to the holder
// (its process ended, or the number was taken again), or none found.
enum class LockHolderKind { kSameProgram, kNamedProcess, kUnknown };
struct LockHolder {
  LockHolderKind kind = LockHolderKind::kUnknown;
  std::uint32_t process = 0;
  ShortString name;
};

// After an ask found the lock busy: who holds it.
[[nodiscard]] LockHolder HostLockHolder(const HostDirectory& directory);

// Lets go of the directory: its lock, its lock file, its handle and what the
// run learnt of its entries. The next use opens the current directory afresh.
void HostReleaseDirectory(HostDirectory& directory);

// A rename changed the directory; HostFlushDirectory makes it durable.
void HostNoteDirectoryChanged(HostDirectory& directory);

// Flushes the directory's entries to stable storage if a rename changed them
// since the last flush: 0, or the DOS number of the flush's failure (the
// renames since the last flush may then be lost to a crash). A file system
// that cannot flush a directory has nothing to flush.
DosError HostFlushDirectory(HostDirectory& directory);

// The same from a signal handler, for the directory the run holds now.
void HostFlushDirectoryFromSignal();
