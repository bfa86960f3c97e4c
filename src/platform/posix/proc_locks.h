// Who holds a lock, as Linux tells it. /proc/locks has a line for every lock
// held on the system (and one behind "->" for every process waiting for
// one): an ordinal, the kind (FLOCK, POSIX, OFDLCK, LEASE, ...), two more
// words, the process that took it, the file's device (major and minor in
// hexadecimal) and inode, and the range. The process is -1 for an
// open-file-description lock, which no one process owns, and 0 for one
// outside this process's PID namespace. /proc/PID/comm is a process's
// command name, as its program was called or as it set it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/current_directory.h"

enum class LockKind : std::uint8_t { kFlock, kRecord, kOther };  // kRecord: POSIX and OFDLCK

struct LockEntry {
  LockKind kind = LockKind::kOther;
  bool waiting = false;
  std::int64_t process = 0;
  unsigned major = 0, minor = 0;
  std::uint64_t inode = 0;
};

// One line of /proc/locks, without its line end; false when it is not one.
bool ParseLockLine(const char* line, std::size_t length, LockEntry& entry);

// Looks through /proc/locks for a holder of a lock of that kind on the file
// (device and inode) that goes by another command name than this process:
// true, with holder set, for the first one found.
bool FindOtherHolder(dev_t device, ino_t inode, LockKind kind, LockHolder& holder);
