#include "checksum/crc_memo.h"

#include "platform/dos_errors.h"
#include "platform/files.h"

namespace {

void LetGo(RememberedCrc& item) {
  (void)HostClose(item.handle);
  item = RememberedCrc{};
}

}  // namespace

const RememberedCrc* RecallCrcByName(const CrcMemo& memo, const ShortString& name) {
  for (std::size_t i = 0; i < memo.count; ++i) {
    const RememberedCrc& item = memo.items[i];
    if (!(item.name == name)) continue;
    char path[kShortStringCapacity + 1];
    FileStamp now;
    if (!ToCString(name, path) || HostStampOf(path, now) != 0 ||
        !SameFileUnchanged(now, item.stamp))
      return nullptr;
    return &item;
  }
  return nullptr;
}

const RememberedCrc* RecallCrcByStamp(const CrcMemo& memo, const FileStamp& stamp) {
  for (std::size_t i = 0; i < memo.count; ++i) {
    if (SameFileUnchanged(memo.items[i].stamp, stamp)) return &memo.items[i];
  }
  return nullptr;
}

void RememberCrc(CrcMemo& memo, const ShortString& name, const FileStamp& stamp, HostHandle handle,
                 std::uint32_t crc) {
  RememberedCrc* slot = nullptr;
  for (std::size_t i = 0; i < memo.count && slot == nullptr; ++i) {
    // The name now leads to another file, or the same one written since.
    if (memo.items[i].name == name) slot = &memo.items[i];
  }
  if (slot == nullptr && memo.count < kCrcsRemembered) slot = &memo.items[memo.count++];
  if (slot == nullptr) {
    slot = &memo.items[0];
    for (std::size_t i = 1; i < memo.count; ++i) {
      if (memo.items[i].age < slot->age) slot = &memo.items[i];
    }
  }
  if (slot->handle != kNoHandle) LetGo(*slot);
  slot->name = name;
  slot->stamp = stamp;
  slot->handle = handle;
  slot->crc = crc;
  slot->age = ++memo.clock;
}

bool ReleaseCrcMemo(CrcMemo& memo) {
  const bool held = memo.count > 0;
  for (std::size_t i = 0; i < memo.count; ++i) LetGo(memo.items[i]);
  memo.count = 0;
  return held;
}

bool FreedDescriptors(std::uint16_t code, CrcMemo& memo) {
  return code == kDosTooManyOpenFiles && ReleaseCrcMemo(memo);
}
