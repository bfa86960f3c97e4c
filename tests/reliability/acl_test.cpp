// A TIC file's access control list goes with it through a rewrite: a TIC
// kept readable by the tosser alone stays so, and the directory's default
// ACL gives its replacement no access the old file did not give.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/norkel_run.h"
#include "support/posix_acl.h"

namespace {

const std::string kOldTic = "Area X\r\nFile A.ZIP\r\nCrc 1\r\nPw secret\r\n";
const std::string kNewTic = "Area X\r\nFile A.ZIP\r\nCRC CBF43926\r\nPw secret\r\n";

void FillInbound(const ScratchDir& dir) {
  dir.Write("A.ZIP", "123456789");
  dir.Write("T.TIC", kOldTic);
}

void ExpectRewritten(const ScratchDir& dir, const RunResult& r, ino_t oldInode) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("T.TIC"), kNewTic);
  EXPECT_NE(StatOf(dir.Join("T.TIC")).st_ino, oldInode) << "replaced, not written in place";
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

TEST(Acl, TheTicFilesAccessAclIsKept) {
  ScratchDir dir;
  FillInbound(dir);
  const std::string tic = dir.Join("T.TIC");
  // user::rw- user:65533:r-- group::--- mask::r-- other::---
  const std::string acl = AclBytes({{kUserObj, 6, kNoId},
                                    {kUser, 4, 65533},
                                    {kGroupObj, 0, kNoId},
                                    {kMask, 4, kNoId},
                                    {kOther, 0, kNoId}});
  if (!SetAcl(tic, kAccessAcl, acl))
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no POSIX ACLs";
  if (geteuid() == 0) {
    ASSERT_EQ(chown(tic.c_str(), static_cast<uid_t>(-1), kNobody), 0);
  }
  const struct stat before = StatOf(tic);
  ASSERT_EQ(before.st_mode & 07777, 0640u) << "the mask shows as the group's bits";

  RunResult r = RunNorkel({.dir = dir.path()});

  ExpectRewritten(dir, r, before.st_ino);
  EXPECT_EQ(AclOf(tic, kAccessAcl), acl);
  const struct stat after = StatOf(tic);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_uid, before.st_uid);
}

TEST(Acl, AnAclInheritedFromTheDirectoryIsTakenAway) {
  ScratchDir dir;
  FillInbound(dir);
  const std::string tic = dir.Join("T.TIC");
  ASSERT_EQ(chmod(tic.c_str(), 0600), 0);
  // Set after the TIC file was made, so that only NORKEL.TM! inherits it.
  const std::string inherited = AclBytes({{kUserObj, 7, kNoId},
                                          {kUser, 6, 65533},
                                          {kGroupObj, 4, kNoId},
                                          {kMask, 6, kNoId},
                                          {kOther, 0, kNoId}});
  if (!SetAcl(dir.path(), kDefaultAcl, inherited))
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no POSIX ACLs";
  const ino_t inode = StatOf(tic).st_ino;

  RunResult r = RunNorkel({.dir = dir.path()});

  ExpectRewritten(dir, r, inode);
  EXPECT_EQ(AclOf(tic, kAccessAcl), "") << "no access beyond what the old file gave";
  EXPECT_EQ(StatOf(tic).st_mode & 07777, 0600u);
  EXPECT_EQ(AclOf(dir.path(), kDefaultAcl), inherited) << "the directory's own ACL stays";
}

}  // namespace
