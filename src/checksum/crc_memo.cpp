#include "checksum/crc_memo.h"

#include <cassert>
#include <cstring>

#include "platform/memory.h"

struct RememberedCrc {
  FileStamp stamp;
  std::uint32_t crc;
  std::uint32_t nameAt;  // offset of the name in the memo's name pool
  std::uint8_t nameLength;
};

namespace {

using Remembered = RememberedCrc;

std::uint32_t HashBytes(const unsigned char* bytes, std::size_t count) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

std::uint32_t HashStamp(const FileStamp& stamp) {
  std::uint64_t key[2] = {stamp.device, stamp.inode};
  return HashBytes(reinterpret_cast<const unsigned char*>(key), sizeof key);
}

bool NameIs(const CrcMemo& memo, const Remembered& item, const ShortString& name) {
  return item.nameLength == name.length &&
         std::memcmp(memo.names + item.nameAt, name.chars, name.length) == 0;
}

// The slot of index where the search for hash begins and goes on.
std::size_t Probe(const CrcMemo& memo, std::uint32_t hash, std::size_t step) {
  return (hash + step) & (memo.slots - 1);
}

void Insert(const CrcMemo& memo, std::uint32_t* index, std::uint32_t hash, std::uint32_t number) {
  std::size_t step = 0;
  while (index[Probe(memo, hash, step)] != 0) ++step;
  index[Probe(memo, hash, step)] = number;
}

Remembered* FindByName(const CrcMemo& memo, const ShortString& name) {
  if (memo.slots == 0) return nullptr;
  std::uint32_t hash = HashBytes(name.chars, name.length);
  for (std::size_t step = 0;; ++step) {
    std::uint32_t number = memo.byName[Probe(memo, hash, step)];
    if (number == 0) return nullptr;
    if (NameIs(memo, memo.items[number - 1], name)) return &memo.items[number - 1];
  }
}

// Makes both indexes twice as large (or first), with every item in them again.
bool Rehash(CrcMemo& memo) {
  std::size_t slots = memo.slots == 0 ? 128 : 2 * memo.slots;
  auto* byName = static_cast<std::uint32_t*>(HostAllocate(slots * sizeof(std::uint32_t)));
  auto* byStamp = static_cast<std::uint32_t*>(HostAllocate(slots * sizeof(std::uint32_t)));
  if (byName == nullptr || byStamp == nullptr) {
    HostRelease(byName);
    HostRelease(byStamp);
    return false;
  }
  std::memset(byName, 0, slots * sizeof(std::uint32_t));
  std::memset(byStamp, 0, slots * sizeof(std::uint32_t));
  HostRelease(memo.byName);
  HostRelease(memo.byStamp);
  memo.byName = byName;
  memo.byStamp = byStamp;
  memo.slots = slots;
  for (std::size_t i = 0; i < memo.count; ++i) {
    const Remembered& item = memo.items[i];
    const auto number = static_cast<std::uint32_t>(i + 1);
    Insert(memo, memo.byName, HashBytes(memo.names + item.nameAt, item.nameLength), number);
    Insert(memo, memo.byStamp, HashStamp(item.stamp), number);
  }
  return true;
}

}  // namespace

bool RecallCrcByName(const CrcMemo& memo, const ShortString& name, std::uint32_t& crc) {
  const Remembered* item = FindByName(memo, name);
  if (item == nullptr) return false;
  char path[kShortStringCapacity + 1];
  FileStamp now;
  if (!ToCString(name, path) || HostStampOf(path, now) != 0 || !SameFileUnchanged(now, item->stamp))
    return false;
  crc = item->crc;
  return true;
}

bool RecallCrcByStamp(const CrcMemo& memo, const FileStamp& stamp, std::uint32_t& crc) {
  if (memo.slots == 0) return false;
  std::uint32_t hash = HashStamp(stamp);
  for (std::size_t step = 0;; ++step) {
    std::uint32_t number = memo.byStamp[Probe(memo, hash, step)];
    if (number == 0) return false;
    if (SameFileUnchanged(memo.items[number - 1].stamp, stamp)) {
      crc = memo.items[number - 1].crc;
      return true;
    }
  }
}

void RememberCrc(CrcMemo& memo, const ShortString& name, const FileStamp& stamp,
                 std::uint32_t crc) {
  if (Remembered* known = FindByName(memo, name)) {
    // The name now leads to another file, or the same one written since.
    // (By stamp it is found no more: a miss there only costs a read.)
    known->stamp = stamp;
    known->crc = crc;
    return;
  }
  void* items = memo.items;
  void* names = memo.names;
  if (!HostGrow(items, memo.capacity, memo.count + 1, sizeof(Remembered))) return;
  memo.items = static_cast<Remembered*>(items);
  if (!HostGrow(names, memo.namesRoom, memo.namesUsed + name.length, 1)) return;
  memo.names = static_cast<unsigned char*>(names);
  if (2 * (memo.count + 1) > memo.slots && !Rehash(memo)) return;
  Remembered& item = memo.items[memo.count];
  item.stamp = stamp;
  item.crc = crc;
  item.nameAt = static_cast<std::uint32_t>(memo.namesUsed);
  item.nameLength = name.length;
  std::memcpy(memo.names + memo.namesUsed, name.chars, name.length);
  memo.namesUsed += name.length;
  const auto number = static_cast<std::uint32_t>(++memo.count);
  // An index at most half full always has a free slot for the probe to end on.
  assert(2 * memo.count <= memo.slots);
  Insert(memo, memo.byName, HashBytes(name.chars, name.length), number);
  Insert(memo, memo.byStamp, HashStamp(stamp), number);
}

void ReleaseCrcMemo(CrcMemo& memo) {
  HostRelease(memo.items);
  HostRelease(memo.byName);
  HostRelease(memo.byStamp);
  HostRelease(memo.names);
  memo = CrcMemo{};
}
