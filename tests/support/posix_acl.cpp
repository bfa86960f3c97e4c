/*
 * Packs ACL entries into raw attribute bytes and passes such bytes to and from the kernel
 * unparsed.
 */
#include "support/posix_acl.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>

std::string AclBytes(const std::vector<AclEntry>& entries) {
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    // Shifting puts the low byte first whatever the host's byte order: put(2, 4) gives 02 00 00
    // 00.
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  // Entries keep the caller's order, so they have to come in sorted; each adds 8 bytes.
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

std::string AclOf(const std::string& path, const char* kind) {
  char buffer[1024];
  ssize_t n = getxattr(path.c_str(), kind, buffer, sizeof buffer);
  if (n < 0) {
    // An error other than a missing ACL fails the test, though "" is still returned.
    EXPECT_EQ(errno, ENODATA) << path;
    return "";
  }
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool SetAcl(const std::string& path, const char* kind, const std::string& bytes) {
  if (setxattr(path.c_str(), kind, bytes.data(), bytes.size(), 0) == 0) return true;
  EXPECT_TRUE(errno == EOPNOTSUPP || errno == ENOTSUP) << path << ": " << errno;
  return false;
}
