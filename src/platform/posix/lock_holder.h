// Who holds a lock that a run found busy, told only from what this process
// may see of the holder in /proc: the number /proc/locks gives is believed
// only once that process's own descriptors show it holding the lock on this
// very file now, so that a process that took its number since, or one that
// holds a lock of the same numbers on another btrfs subvolume, is never
// named. An open-file-description lock comes without a number: its holder
// is looked for among all the processes whose descriptors may be read.
#pragma once

#include "platform/current_directory.h"
#include "platform/posix/proc_locks.h"

// The holder of a lock of that kind on the file open at fd.
LockHolder FindLockHolder(int fd, LockKind kind);
