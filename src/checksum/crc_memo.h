// The CRCs of the data files read so far in the directory being worked on,
// so that a payload named by many FILE lines, in one TIC file or in many, is
// read once. A file is known again by its stamp: its device, inode, size and
// modification and change times. Where the file system's times carry parts of
// a second (the change time has them), no other file can come to have that
// stamp, so the file is let go at once and its CRC stays known for the rest
// of the directory's part of the run. Where times are whole seconds, an inode
// freed and taken again within one second could give another file the same
// stamp: such a file is known only while the memo holds it open, at most
// kCrcsHeld at a time, and the one used longest ago is let go, and forgotten,
// for a new one. A name already seen is checked against its file by the
// name's own stamp, without opening it; the last kNamesRemembered names are
// kept for that. A memo belongs to one directory's part of the run: the
// driver makes it for each directory and releases it after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "platform/identity_table.h"
#include "text/short_string.h"

constexpr std::size_t kCrcsHeld = 32;
constexpr std::size_t kNamesRemembered = 1024;

struct RememberedCrc {
  FileStamp stamp;
  std::uint32_t crc = 0;
  HostHandle handle = kNoHandle;  // held open where its times are whole seconds
  bool known = false;             // false once a held file was let go
  std::uint64_t lastUse = 0;
};

// A name seen, and the file (device and inode) it led to.
struct RememberedName {
  ShortString name;
  std::uint64_t device = 0, inode = 0;
  std::uint16_t next = 0;  // the next name of its bucket, plus one
};

struct CrcMemo {
  RememberedCrc* files = nullptr;  // one slot for each file ever remembered
  std::size_t fileCount = 0, fileRoom = 0;
  IdentityTable byFile;  // each file's slot
  std::size_t held = 0;
  RememberedName* names = nullptr;  // a ring of kNamesRemembered, the oldest written over
  std::uint16_t* byName = nullptr;  // kNamesRemembered buckets: a name plus one
  std::size_t nameCount = 0, nameNext = 0;
  std::uint64_t clock = 0;
};

// Whether a file of this stamp can be known again after it is let go: its
// change time carries a part of a second.
[[nodiscard]] bool HasFineTimes(const FileStamp& stamp);

// The remembered file the name led to, if the name still leads to that
// file, unchanged; nullptr otherwise.
[[nodiscard]] const RememberedCrc* RecallCrcByName(CrcMemo& memo, const ShortString& name);

// The remembered file with this stamp, read before under any name.
[[nodiscard]] const RememberedCrc* RecallCrcByStamp(CrcMemo& memo, const FileStamp& stamp);

// Remembers the CRC of the file read under name, opened as handle, which the
// memo now owns: it holds it or closes it at once.
void RememberCrc(CrcMemo& memo, const ShortString& name, const FileStamp& stamp, HostHandle handle,
                 std::uint32_t crc);

// Lets go of every file held, forgetting them; false when it held none. For
// a run out of descriptors.
bool LetGoOfHeldFiles(CrcMemo& memo);

// Lets go of everything, at the end of a directory.
void ReleaseCrcMemo(CrcMemo& memo);

// After a call that failed with code: when the run was out of descriptors,
// lets go of the files held; true when that freed any, so that the call is
// worth making again.
[[nodiscard]] bool FreedDescriptors(DosError code, CrcMemo& memo);
