// The CRCs of the data files read lately in the directory being worked on,
// so that a file named by many FILE lines, in one TIC file or in many, is
// read once. Each remembered file is held open, so that its inode cannot be
// given to another file while it is remembered: a file is known again by its
// stamp (device, inode, size and modification and change times), which no
// other file can then have, however coarse the file system's clock. A name
// already seen is checked against its file without opening it. At most
// kCrcsRemembered files are held; the oldest is let go for a new one. A memo
// belongs to one directory's part of the run: the driver makes it for each
// directory and releases it after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "text/short_string.h"

constexpr std::size_t kCrcsRemembered = 32;

struct RememberedCrc {
  ShortString name;
  FileStamp stamp;
  HostHandle handle = kNoHandle;  // the file, held open
  std::uint32_t crc = 0;
  std::uint64_t age = 0;  // when it was remembered: the smallest goes first
};

struct CrcMemo {
  RememberedCrc items[kCrcsRemembered];
  std::size_t count = 0;
  std::uint64_t clock = 0;
};

// The remembered file the name led to, if the name still leads to that
// file, unchanged; nullptr otherwise.
[[nodiscard]] const RememberedCrc* RecallCrcByName(const CrcMemo& memo, const ShortString& name);

// The remembered file with this stamp, read before under any name.
[[nodiscard]] const RememberedCrc* RecallCrcByStamp(const CrcMemo& memo, const FileStamp& stamp);

// Remembers the file read under name, held as handle, which the memo now
// owns and closes when it lets the file go.
void RememberCrc(CrcMemo& memo, const ShortString& name, const FileStamp& stamp, HostHandle handle,
                 std::uint32_t crc);

// Lets go of every file held; false when it held none. For a run out of
// descriptors, and at the end of a directory.
bool ReleaseCrcMemo(CrcMemo& memo);

// After a call that failed with code: when the run was out of descriptors,
// lets go of the files held; true when that freed any, so that the call is
// worth making again.
[[nodiscard]] bool FreedDescriptors(std::uint16_t code, CrcMemo& memo);
