#include "checksum/crc_memo.h"

#include <cstring>

#include "platform/dos_errors.h"
#include "platform/memory.h"

namespace {

std::size_t NameBucket(const ShortString& name) {
  // FNV-1a over the name's bytes.
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < name.length; ++i) h = (h ^ name.chars[i]) * 16777619u;
  return h % kNamesRemembered;
}

RememberedCrc* FileOf(CrcMemo& memo, std::uint64_t device, std::uint64_t inode) {
  const std::uint32_t* slot = FindIdentity(memo.byFile, device, inode);
  if (slot == nullptr || !memo.files[*slot].known) return nullptr;
  return &memo.files[*slot];
}

// The slot of the file's identity, made when it is new; nullptr when memory
// cannot be had.
RememberedCrc* SlotFor(CrcMemo& memo, const FileStamp& stamp) {
  if (const std::uint32_t* slot = FindIdentity(memo.byFile, stamp.device, stamp.inode))
    return &memo.files[*slot];
  void* block = memo.files;
  if (!HostGrow(block, memo.fileRoom, memo.fileCount + 1, sizeof(RememberedCrc))) return nullptr;
  memo.files = static_cast<RememberedCrc*>(block);
  if (!PutIdentity(memo.byFile, stamp.device, stamp.inode,
                   static_cast<std::uint32_t>(memo.fileCount)))
    return nullptr;
  RememberedCrc& file = memo.files[memo.fileCount++] = RememberedCrc{};
  file.stamp = stamp;
  return &file;
}

void LetGo(CrcMemo& memo, RememberedCrc& file) {
  if (file.handle == kNoHandle) return;
  (void)HostClose(file.handle);
  file.handle = kNoHandle;
  file.known = false;
  --memo.held;
}

// The held file used longest ago.
RememberedCrc* LeastRecentlyHeld(CrcMemo& memo) {
  RememberedCrc* oldest = nullptr;
  for (std::size_t i = 0; i < memo.fileCount; ++i) {
    RememberedCrc& file = memo.files[i];
    if (file.handle != kNoHandle && (oldest == nullptr || file.lastUse < oldest->lastUse))
      oldest = &file;
  }
  return oldest;
}

RememberedName* NameOf(CrcMemo& memo, const ShortString& name) {
  if (memo.names == nullptr) return nullptr;
  for (std::uint16_t at = memo.byName[NameBucket(name)]; at != 0; at = memo.names[at - 1].next) {
    if (memo.names[at - 1].name == name) return &memo.names[at - 1];
  }
  return nullptr;
}

void Unlink(CrcMemo& memo, std::size_t index) {
  std::uint16_t* link = &memo.byName[NameBucket(memo.names[index].name)];
  while (*link != index + 1) link = &memo.names[*link - 1].next;
  *link = memo.names[index].next;
}

// The name now leads to the file of stamp: the oldest name gives way to it
// once kNamesRemembered are kept.
void RememberName(CrcMemo& memo, const ShortString& name, const FileStamp& stamp) {
  RememberedName* entry = NameOf(memo, name);
  if (entry == nullptr) {
    if (memo.names == nullptr) {
      memo.names =
          static_cast<RememberedName*>(HostAllocate(kNamesRemembered * sizeof(RememberedName)));
      memo.byName =
          static_cast<std::uint16_t*>(HostAllocate(kNamesRemembered * sizeof(std::uint16_t)));
      if (memo.names == nullptr || memo.byName == nullptr) {
        HostRelease(memo.names);
        HostRelease(memo.byName);
        memo.names = nullptr;
        memo.byName = nullptr;
        return;
      }
      std::memset(memo.byName, 0, kNamesRemembered * sizeof(std::uint16_t));
    }
    const std::size_t index = memo.nameNext;
    memo.nameNext = (memo.nameNext + 1) % kNamesRemembered;
    if (memo.nameCount < kNamesRemembered) {
      ++memo.nameCount;
    } else {
      Unlink(memo, index);
    }
    entry = &memo.names[index];
    entry->name = name;
    const std::size_t bucket = NameBucket(name);
    entry->next = memo.byName[bucket];
    memo.byName[bucket] = static_cast<std::uint16_t>(index + 1);
  }
  entry->device = stamp.device;
  entry->inode = stamp.inode;
}

const RememberedCrc* Used(CrcMemo& memo, RememberedCrc* file) {
  if (file != nullptr) file->lastUse = ++memo.clock;
  return file;
}

}  // namespace

bool HasFineTimes(const FileStamp& stamp) {
  return stamp.changedNanoseconds != 0;
}

const RememberedCrc* RecallCrcByName(CrcMemo& memo, const ShortString& name) {
  const RememberedName* entry = NameOf(memo, name);
  if (entry == nullptr) return nullptr;
  RememberedCrc* file = FileOf(memo, entry->device, entry->inode);
  char path[kShortStringCapacity + 1];
  FileStamp now;
  if (file == nullptr || !ToCString(name, path) || HostStampOf(path, now) != kDosNoError ||
      !SameFileUnchanged(now, file->stamp))
    return nullptr;
  return Used(memo, file);
}

const RememberedCrc* RecallCrcByStamp(CrcMemo& memo, const FileStamp& stamp) {
  RememberedCrc* file = FileOf(memo, stamp.device, stamp.inode);
  if (file == nullptr || !SameFileUnchanged(file->stamp, stamp)) return nullptr;
  return Used(memo, file);
}

void RememberCrc(CrcMemo& memo, const ShortString& name, const FileStamp& stamp, HostHandle handle,
                 std::uint32_t crc) {
  RememberedCrc* file = SlotFor(memo, stamp);
  if (file == nullptr) {
    (void)HostClose(handle);
    return;
  }
  // The same inode under a stamp of its own: written since, or another file.
  if (file->known && !SameFileUnchanged(file->stamp, stamp)) LetGo(memo, *file);
  const bool hold = !HasFineTimes(stamp) && file->handle == kNoHandle;
  if (hold && memo.held == kCrcsHeld) LetGo(memo, *LeastRecentlyHeld(memo));
  if (hold) {
    file->handle = handle;
    ++memo.held;
  } else {
    (void)HostClose(handle);
  }
  file->stamp = stamp;
  file->crc = crc;
  file->known = true;
  file->lastUse = ++memo.clock;
  RememberName(memo, name, stamp);
}

bool LetGoOfHeldFiles(CrcMemo& memo) {
  const bool held = memo.held > 0;
  for (std::size_t i = 0; i < memo.fileCount; ++i) LetGo(memo, memo.files[i]);
  return held;
}

void ReleaseCrcMemo(CrcMemo& memo) {
  (void)LetGoOfHeldFiles(memo);
  HostRelease(memo.files);
  ReleaseIdentities(memo.byFile);
  HostRelease(memo.names);
  HostRelease(memo.byName);
  memo = CrcMemo{};
}

bool FreedDescriptors(DosError code, CrcMemo& memo) {
  return code == kDosTooManyOpenFiles && LetGoOfHeldFiles(memo);
}
