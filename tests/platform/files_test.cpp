#include "platform/files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_errors.h"
#include "support/norkel_run.h"

namespace {

TEST(DosErrors, HostErrorsMapToDosNumbers) {
  struct Case {
    int host;
    std::uint16_t dos;
  } cases[] = {{ENOENT, 2},  {ENOTDIR, 3},     {ELOOP, 3},  {EMFILE, 4},
               {EACCES, 5},  {EPERM, 5},       {EISDIR, 5}, {EEXIST, 5},
               {EBADF, 6},   {ENOMEM, 8},      {EXDEV, 17}, {EROFS, 150},
               {ENXIO, 152}, {ENOMEDIUM, 152}, {EIO, 162},  {EOVERFLOW, 162}};
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.host), c.dos) << c.host;
}

TEST(Files, ReadOnlyFileRefusesCreateAndEraseEvenForRoot) {
  ScratchDir dir;
  dir.Write("RO", "keep");
  chmod(dir.Join("RO").c_str(), 0444);
  int fd = -1;
  EXPECT_EQ(HostCreate(dir.Join("RO").c_str(), fd), kDosAccessDenied);
  EXPECT_EQ(HostErase(dir.Join("RO").c_str()), kDosAccessDenied);
  EXPECT_EQ(HostEraseCheck(dir.Join("RO").c_str()), kDosAccessDenied);
  EXPECT_EQ(dir.Read("RO"), "keep");
  ASSERT_EQ(HostOpenRead(dir.Join("RO").c_str(), fd), 0) << "reading a read-only file works";
  EXPECT_EQ(HostClose(fd), 0);
  EXPECT_EQ(HostErase(dir.Join("MISSING").c_str()), kDosFileNotFound);
}

TEST(Files, CreateEmptiesAnExistingFileAndRefusesALink) {
  ScratchDir dir;
  dir.Write("F", "old text");
  int fd = -1;
  ASSERT_EQ(HostCreate(dir.Join("F").c_str(), fd), 0);
  EXPECT_EQ(HostClose(fd), 0);
  EXPECT_EQ(dir.Read("F"), "");

  dir.Write("VICTIM", "precious");
  symlink("VICTIM", dir.Join("LINK").c_str());
  symlink("NOWHERE", dir.Join("DANGLING").c_str());
  EXPECT_EQ(HostCreate(dir.Join("LINK").c_str(), fd), kDosAccessDenied);
  EXPECT_EQ(HostCreate(dir.Join("DANGLING").c_str(), fd), kDosAccessDenied);
  EXPECT_EQ(dir.Read("VICTIM"), "precious");
  EXPECT_FALSE(dir.Exists("NOWHERE"));

  ASSERT_EQ(HostCreate(dir.Join("NEW").c_str(), fd), 0);
  struct stat st;
  fstat(fd, &st);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~static_cast<unsigned>(umask(022)));
  HostClose(fd);
}

TEST(Files, RenameNeverReplacesButReplacingDoes) {
  ScratchDir dir;
  dir.Write("A", "a");
  dir.Write("B", "b");
  EXPECT_EQ(HostRename(dir.Join("A").c_str(), dir.Join("B").c_str()), kDosAccessDenied);
  EXPECT_EQ(dir.Read("A"), "a");
  EXPECT_EQ(dir.Read("B"), "b");
  EXPECT_EQ(HostRename(dir.Join("A").c_str(), dir.Join("C").c_str()), 0);
  EXPECT_FALSE(dir.Exists("A"));
  EXPECT_EQ(dir.Read("C"), "a");
  EXPECT_EQ(HostRenameReplacing(dir.Join("C").c_str(), dir.Join("B").c_str()), 0);
  EXPECT_EQ(dir.Read("B"), "a");
  EXPECT_FALSE(dir.Exists("C"));
  EXPECT_EQ(HostRename(dir.Join("GONE").c_str(), dir.Join("D").c_str()), kDosFileNotFound);
}

TEST(Files, SizeAndPosition) {
  ScratchDir dir;
  dir.Write("F", "0123456789");
  int fd;
  std::uint64_t openSize = 0, size = 0, position = 0;
  ASSERT_EQ(HostOpenDataRead(dir.Join("F").c_str(), fd, openSize), 0);
  EXPECT_EQ(openSize, 10u);
  char buf[4];
  std::size_t got;
  EXPECT_EQ(HostRead(fd, buf, 4, got), 0);
  EXPECT_EQ(HostFileSize(fd, size), 0);
  EXPECT_EQ(HostFilePosition(fd, position), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(position, 4u);
  HostClose(fd);
  EXPECT_EQ(HostFilePosition(fd, position), 6) << "a closed handle";
}

}  // namespace
