// The memo of the CRCs read in a directory: a file is known again by its name
// or its stamp only while the memo holds it open, so no other file can take
// its inode meanwhile, whatever the file system's clock; the oldest of more
// than kCrcsRemembered files is let go.
#include "checksum/crc_memo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/scratch_dir.h"
#include "support/short_text.h"

namespace {

// The file opened as the data lookup opens it, with its stamp.
HostHandle OpenStamped(const std::string& name, FileStamp& stamp) {
  char found[kDataNameRoom];
  HostHandle handle = kNoHandle;
  EXPECT_EQ(HostOpenDataRead(name.c_str(), handle, stamp, found), 0) << name;
  return handle;
}

class CrcMemoTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
  void TearDown() override {
    (void)ReleaseCrcMemo(memo);
    EXPECT_EQ(chdir("/"), 0);
  }
  ScratchDir dir;
  CrcMemo memo;
};

TEST_F(CrcMemoTest, KnownByNameAndByStampWhileUnchanged) {
  dir.Write("A.ZIP", "123456789");
  FileStamp stamp;
  RememberCrc(memo, S("A.ZIP"), stamp, OpenStamped("A.ZIP", stamp), 0xCBF43926u);
  const RememberedCrc* byName = RecallCrcByName(memo, S("A.ZIP"));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->crc, 0xCBF43926u);
  EXPECT_NE(RecallCrcByStamp(memo, stamp), nullptr);
  EXPECT_EQ(RecallCrcByName(memo, S("a.zip")), nullptr) << "another name is opened, then known";

  // Taken away and another file of the same size made at once, within the
  // same tick: it cannot have the remembered one's inode, which is held.
  unlink(dir.Join("A.ZIP").c_str());
  dir.Write("A.ZIP", "987654321");
  EXPECT_EQ(RecallCrcByName(memo, S("A.ZIP")), nullptr);
  FileStamp now;
  const HostHandle again = OpenStamped("A.ZIP", now);
  EXPECT_NE(now.inode, stamp.inode);
  EXPECT_EQ(RecallCrcByStamp(memo, now), nullptr);
  HostClose(again);
}

TEST_F(CrcMemoTest, TheOldestIsLetGo) {
  HostHandle first = kNoHandle;
  for (std::size_t i = 0; i <= kCrcsRemembered; ++i) {
    const std::string name = "F" + std::to_string(i);
    dir.Write(name, name);
    FileStamp stamp;
    const HostHandle handle = OpenStamped(name, stamp);
    if (i == 0) first = handle;
    RememberCrc(memo, S(name), stamp, handle, static_cast<std::uint32_t>(i));
  }
  EXPECT_EQ(RecallCrcByName(memo, S("F0")), nullptr);
  EXPECT_EQ(fcntl(static_cast<int>(first), F_GETFD), -1) << "its descriptor is closed";
  ASSERT_NE(RecallCrcByName(memo, S("F1")), nullptr);
  EXPECT_TRUE(ReleaseCrcMemo(memo));
  EXPECT_FALSE(ReleaseCrcMemo(memo)) << "nothing is held any more";
}

}  // namespace
