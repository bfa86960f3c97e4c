#include "platform/identity_table.h"

#include "platform/memory.h"

namespace {

std::size_t Mix(std::uint64_t device, std::uint64_t inode) {
  // The finaliser of splitmix64, over both numbers.
  std::uint64_t h = (device * 0x9E3779B97F4A7C15u) ^ inode;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 27;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

IdentityEntry& SlotOf(const IdentityTable& table, std::uint64_t device, std::uint64_t inode) {
  const std::size_t mask = table.room - 1;
  for (std::size_t at = Mix(device, inode) & mask;; at = (at + 1) & mask) {
    IdentityEntry& entry = table.slots[at];
    if (!entry.used || (entry.device == device && entry.inode == inode)) return entry;
  }
}

// Twice the room, every entry put in again; false when it cannot be had.
bool Grow(IdentityTable& table) {
  IdentityTable grown;
  grown.room = table.room == 0 ? 64 : table.room * 2;
  grown.slots = static_cast<IdentityEntry*>(HostAllocate(grown.room * sizeof(IdentityEntry)));
  if (grown.slots == nullptr) return false;
  for (std::size_t i = 0; i < grown.room; ++i) grown.slots[i] = IdentityEntry{};
  for (std::size_t i = 0; i < table.room; ++i) {
    if (table.slots[i].used)
      SlotOf(grown, table.slots[i].device, table.slots[i].inode) = table.slots[i];
  }
  grown.count = table.count;
  HostRelease(table.slots);
  table = grown;
  return true;
}

}  // namespace

std::uint32_t* FindIdentity(const IdentityTable& table, std::uint64_t device, std::uint64_t inode) {
  if (table.room == 0) return nullptr;
  IdentityEntry& entry = SlotOf(table, device, inode);
  return entry.used ? &entry.value : nullptr;
}

bool PutIdentity(IdentityTable& table, std::uint64_t device, std::uint64_t inode,
                 std::uint32_t value) {
  // At most half full, so that every probe ends soon.
  if ((table.count + 1) * 2 > table.room && !Grow(table)) return false;
  IdentityEntry& entry = SlotOf(table, device, inode);
  if (!entry.used) {
    entry.used = true;
    entry.device = device;
    entry.inode = inode;
    ++table.count;
  }
  entry.value = value;
  return true;
}

void ReleaseIdentities(IdentityTable& table) {
  HostRelease(table.slots);
  table = IdentityTable{};
}
