// A table of files known by their identity, a device and an inode number
// (on Windows the volume's serial number and the file's index), each with a
// number of its caller's. Open addressing over a block that doubles as it
// fills, so that finding a file costs the same however many are known.
// Entries are never taken out.
#pragma once

#include <cstddef>
#include <cstdint>

struct IdentityEntry {
  std::uint64_t device = 0, inode = 0;
  std::uint32_t value = 0;
  bool used = false;
};

struct IdentityTable {
  IdentityEntry* slots = nullptr;
  std::size_t room = 0, count = 0;
};

// The value of the file, or nullptr when it is not known.
[[nodiscard]] std::uint32_t* FindIdentity(const IdentityTable& table, std::uint64_t device,
                                          std::uint64_t inode);

// Sets the file's value, adding it when it is new; false when memory for it
// cannot be had.
[[nodiscard]] bool PutIdentity(IdentityTable& table, std::uint64_t device, std::uint64_t inode,
                               std::uint32_t value);

void ReleaseIdentities(IdentityTable& table);
