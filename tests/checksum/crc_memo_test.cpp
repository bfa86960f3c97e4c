// The memo of the CRCs read in a directory: a file is known again by its name
// or its stamp. Where its change time has a part of a second (tmpfs, where
// the tests run) it is let go at once and stays known; where times are whole
// seconds it is known only while the memo holds it open, and the one used
// longest ago of more than kCrcsHeld is let go and forgotten.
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
  HostDirectory directory;
  char found[kDataNameRoom];
  HostHandle handle = kNoHandle;
  EXPECT_EQ(HostOpenDataRead(directory, name.c_str(), handle, stamp, found), kDosNoError) << name;
  HostReleaseDirectory(directory);
  return handle;
}

bool IsOpen(HostHandle handle) {
  return fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

class CrcMemoTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
  void TearDown() override {
    ReleaseCrcMemo(memo);
    EXPECT_EQ(chdir("/"), 0);
  }
  ScratchDir dir;
  CrcMemo memo;
};

TEST_F(CrcMemoTest, FineTimesAreKnownByNameAndStampAfterTheFileIsLetGo) {
  dir.Write("A.ZIP", "123456789");
  FileStamp stamp;
  const HostHandle handle = OpenStamped("A.ZIP", stamp);
  ASSERT_TRUE(HasFineTimes(stamp)) << "the scratch directory's file system has whole seconds";
  RememberCrc(memo, S("A.ZIP"), stamp, handle, 0xCBF43926u);
  EXPECT_FALSE(IsOpen(handle)) << "nothing is held";
  // Many more files do not push it out.
  for (std::size_t i = 0; i < 2 * kCrcsHeld; ++i) {
    const std::string name = "F" + std::to_string(i);
    dir.Write(name, name);
    FileStamp other;
    RememberCrc(memo, S(name), other, OpenStamped(name, other), static_cast<std::uint32_t>(i));
  }
  const RememberedCrc* byName = RecallCrcByName(memo, S("A.ZIP"));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->crc, 0xCBF43926u);
  EXPECT_NE(RecallCrcByStamp(memo, stamp), nullptr);
  EXPECT_EQ(RecallCrcByName(memo, S("a.zip")), nullptr) << "another name is opened, then known";

  // Taken away and another file of the same size made at once.
  unlink(dir.Join("A.ZIP").c_str());
  dir.Write("A.ZIP", "987654321");
  EXPECT_EQ(RecallCrcByName(memo, S("A.ZIP")), nullptr);
  FileStamp now;
  const HostHandle again = OpenStamped("A.ZIP", now);
  EXPECT_EQ(RecallCrcByStamp(memo, now), nullptr);
  (void)HostClose(again);
}

// Files of whole-second times, stamped so, held on descriptors of their own.
TEST_F(CrcMemoTest, WholeSecondsAreHeldAndTheOneUsedLongestAgoIsLetGo) {
  std::vector<FileStamp> stamps;
  std::vector<HostHandle> handles;
  for (std::size_t i = 0; i <= kCrcsHeld; ++i) {
    FileStamp stamp;
    stamp.device = 7;
    stamp.inode = 100 + i;
    stamp.size = 1;
    stamp.modifiedSeconds = stamp.changedSeconds = 1700000000;
    stamps.push_back(stamp);
    handles.push_back(open("/dev/null", O_RDONLY));
  }
  for (std::size_t i = 0; i < kCrcsHeld; ++i)
    RememberCrc(memo, S("F" + std::to_string(i)), stamps[i], handles[i],
                static_cast<std::uint32_t>(i));
  // The first is used again: the second is now the one used longest ago.
  EXPECT_NE(RecallCrcByStamp(memo, stamps[0]), nullptr);
  RememberCrc(memo, S("LAST"), stamps[kCrcsHeld], handles[kCrcsHeld], 99);
  EXPECT_EQ(RecallCrcByStamp(memo, stamps[1]), nullptr) << "let go, and forgotten";
  EXPECT_FALSE(IsOpen(handles[1]));
  EXPECT_NE(RecallCrcByStamp(memo, stamps[0]), nullptr);
  EXPECT_TRUE(IsOpen(handles[0]));
  ASSERT_NE(RecallCrcByStamp(memo, stamps[kCrcsHeld]), nullptr);
  EXPECT_EQ(RecallCrcByStamp(memo, stamps[kCrcsHeld])->crc, 99u);

  EXPECT_TRUE(LetGoOfHeldFiles(memo));
  EXPECT_FALSE(IsOpen(handles[0]));
  EXPECT_EQ(RecallCrcByStamp(memo, stamps[0]), nullptr) << "known only while held";
  EXPECT_FALSE(LetGoOfHeldFiles(memo)) << "nothing is held any more";
}

// Only the last kNamesRemembered names are kept: an older one is opened
// again, and its file, known by its stamp, is not read again.
TEST_F(CrcMemoTest, TheOldestNameGivesWay) {
  dir.Write("A.ZIP", "123456789");
  FileStamp stamp;
  RememberCrc(memo, S("A.ZIP"), stamp, OpenStamped("A.ZIP", stamp), 0xCBF43926u);
  for (std::size_t i = 0; i < kNamesRemembered; ++i)
    RememberCrc(memo, S("./" + std::to_string(i) + "/../A.ZIP"), stamp, open("/dev/null", O_RDONLY),
                0xCBF43926u);
  EXPECT_EQ(RecallCrcByName(memo, S("A.ZIP")), nullptr);
  EXPECT_NE(RecallCrcByName(memo, S("./0/../A.ZIP")), nullptr);
  EXPECT_NE(RecallCrcByStamp(memo, stamp), nullptr);
}

}  // namespace
