// Which file a name led to when it was opened, and the state it was in then,
// as the hosts fill it in (platform/files.h): the same device and inode with
// the same size and modification and change times is taken to be the same,
// unchanged file.
#pragma once

#include <cstdint>

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0, changedSeconds = 0;
  long modifiedNanoseconds = 0, changedNanoseconds = 0;
  bool leased = false;  // a read lease is held on the descriptor (HostOpenRead); not compared
};

bool SameFileUnchanged(const FileStamp& a, const FileStamp& b);
