// Test support: POSIX ACLs as the kernel keeps them in a file's extended
// attributes, written and read raw, as the program copies them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kAccessAcl[] = "system.posix_acl_access";
inline constexpr char kDefaultAcl[] = "system.posix_acl_default";

// The kernel's form of a POSIX ACL in its extended attribute: a version
// word (2), then per entry a tag, the permission bits and a user or group id,
// little-endian, sorted by tag and id (linux/posix_acl_xattr.h).
enum AclTag : std::uint16_t {
  kUserObj = 0x01,
  kUser = 0x02,
  kGroupObj = 0x04,
  kMask = 0x10,
  kOther = 0x20
};
inline constexpr std::uint32_t kNoId = 0xFFFFFFFF;

struct AclEntry {
  AclTag tag;
  std::uint16_t perm;  // r 4, w 2, x 1
  std::uint32_t id;
};

std::string AclBytes(const std::vector<AclEntry>& entries);

// The raw ACL of the given kind, or "" when the file has none.
std::string AclOf(const std::string& path, const char* kind);

// Sets an ACL; false when the file system keeps none.
bool SetAcl(const std::string& path, const char* kind, const std::string& bytes);
