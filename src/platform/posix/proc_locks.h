// How Linux names the locks held on a file. /proc/locks has a line for every
// lock held on the system (and one behind "->" for every process waiting for
// one): an ordinal, the kind (FLOCK, POSIX, OFDLCK, LEASE, ...), two more
// words, the process that took it, the file's device (major and minor in
// hexadecimal) and inode, and the range. The process is -1 for an
// open-file-description lock, which no one process owns, and 0 for one
// outside this process's PID namespace; it stays the one that took the lock
// after that process has ended while a child still holds it. The device is
// the file system's own, as /proc/self/mountinfo gives it for each mount, not
// always a file's st_dev: a btrfs subvolume's files report one of their own,
// and every subvolume numbers its inodes afresh. /proc/PID/fdinfo/N shows the
// same line, behind "lock:", for each lock that descriptor's process holds on
// its file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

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

// The lines of a file read through a buffer of its own, one at a time, each
// without its line end. A line that fills the whole buffer ends them, and so
// does a last one without a line end: neither is one of the kernel's.
struct LineReader {
  int fd = -1;
  char buffer[4096] = {};
  std::size_t held = 0;   // bytes in the buffer
  std::size_t begin = 0;  // where the next line begins
};
bool NextLine(LineReader& reader, const char*& line, std::size_t& length);

// A line of /proc/PID/fdinfo/N that is the tag's ("mnt_id", "lock"): the
// tag, a colon, blanks, and its value, which is set.
bool FdinfoValue(const char* line, std::size_t length, const char* tag, const char*& value,
                 std::size_t& valueLength);

// The device /proc/locks names the open file's locks by: its mount's, as
// mountinfo gives it; the file's st_dev where that cannot be read.
void LockDevice(int fd, const struct stat& st, unsigned& deviceMajor, unsigned& deviceMinor);
