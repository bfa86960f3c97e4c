// The current directory as the run holds it: an exclusive lock, so that two
// runs in one directory never share their temporary file, and the flush of the
// directory's entries, made once for all the renames of a run. The lock is the
// host's advisory lock on the directory itself; the host drops it when the
// process ends, however it ends.
#pragma once

enum class DirectoryLock { Held, Busy, Unsupported };

// Takes the lock if no other process holds it.
DirectoryLock HostTryLockCurrentDirectory();

// Waits for the lock. Returns false when the wait was cut short by the break
// key (BreakRequested is then set), true once the lock is held.
bool HostWaitForDirectoryLock();

// A rename changed the directory; HostFlushDirectory makes it durable.
void HostNoteDirectoryChanged();

// Flushes the directory's entries to stable storage if a rename changed them
// since the last flush; failures are ignored. Async-signal-safe.
void HostFlushDirectory();
