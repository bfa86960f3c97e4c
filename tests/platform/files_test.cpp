/*
 * Checks the host file calls on real files in a scratch directory. The calls return 0 or a DOS
 * error number, and results such as a descriptor, size or identity come back through reference
 * arguments. The tests follow the steps of replacing a file: open and read it, check that it may
 * be erased, create a new one, hand over the attributes and rename. Several swap the file behind a
 * name between two steps to show which calls follow the name and which the open file.
 */
#include "platform/files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
  // The mapping is many to one: EACCES, EPERM, EISDIR and EEXIST all become 5, so the host error
  // cannot be recovered from the DOS number.
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.host), c.dos) << c.host;
}

TEST(Files, ReadOnlyFileFailsTheEraseCheckEvenForRoot) {
  ScratchDir dir;
  dir.Write("RO", "keep");
  chmod(dir.Join("RO").c_str(), 0444);
  // Root may write to a 0444 file, and unlinking asks for rights on the directory, not the file,
  // so the refusal has to come from the mode bits.
  EXPECT_EQ(HostEraseCheck(dir.Join("RO").c_str()), kDosAccessDenied);
  EXPECT_EQ(dir.Read("RO"), "keep");
  int fd = -1;
  std::uint64_t size = 0;
  FileIdentity identity;
  ASSERT_EQ(HostOpenRead(dir.Join("RO").c_str(), fd, size, identity), 0)
      << "reading a read-only file works";
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(HostClose(fd), 0);
  EXPECT_EQ(HostEraseCheck(dir.Join("MISSING").c_str()), kDosFileNotFound);
  EXPECT_EQ(HostRemove(dir.Join("RO").c_str()), 0) << "the run's own files go whatever their mode";
  EXPECT_EQ(HostRemove(dir.Join("RO").c_str()), kDosFileNotFound);
}

// The erase check before a replacement: the name must still lead to the file
// that was read.
TEST(Files, EraseCheckKnowsTheFileThatWasRead) {
  ScratchDir dir;
  dir.Write("T", "read");
  int fd = -1;
  std::uint64_t size = 0;
  FileIdentity read;
  ASSERT_EQ(HostOpenRead(dir.Join("T").c_str(), fd, size, read), 0);
  HostClose(fd);
  EXPECT_EQ(HostEraseCheck(dir.Join("T").c_str(), nullptr, &read), 0);
  dir.Write("NEW", "arrived meanwhile");
  // The name T now exists but leads to a different file. The check reports it as not found, the
  // same answer as for a name that is gone or has become a link.
  rename(dir.Join("NEW").c_str(), dir.Join("T").c_str());
  EXPECT_EQ(HostEraseCheck(dir.Join("T").c_str(), nullptr, &read), kDosFileNotFound);
  unlink(dir.Join("T").c_str());
  EXPECT_EQ(HostEraseCheck(dir.Join("T").c_str(), nullptr, &read), kDosFileNotFound);
  dir.Write("SECRET", "s");
  symlink("SECRET", dir.Join("T").c_str());
  EXPECT_EQ(HostEraseCheck(dir.Join("T").c_str(), nullptr, &read), kDosFileNotFound);
  EXPECT_EQ(HostOpenRead(dir.Join("T").c_str(), fd, size, read), kDosAccessDenied)
      << "never read through a link";
}

TEST(Files, OnlyRegularFilesAreOpenedForReading) {
  ScratchDir dir;
  // A plain blocking open of a FIFO without a writer would hang the test; the call must come back
  // with an error instead.
  mkfifo(dir.Join("FIFO").c_str(), 0644);
  mkdir(dir.Join("DIR").c_str(), 0755);
  int fd = -1;
  std::uint64_t size = 0;
  FileIdentity identity;
  for (const char* name : {"FIFO", "DIR"}) {
    EXPECT_EQ(HostOpenRead(dir.Join(name).c_str(), fd, size, identity), kDosAccessDenied) << name;
    EXPECT_EQ(HostOpenDataRead(dir.Join(name).c_str(), fd, size), kDosAccessDenied) << name;
  }
  // A character device is refused too, even though it can be opened and read like a file.
  EXPECT_EQ(HostOpenRead("/dev/null", fd, size, identity), kDosAccessDenied);
  EXPECT_EQ(HostOpenRead(dir.Join("MISSING").c_str(), fd, size, identity), kDosFileNotFound);
}

// Whatever stands at the name is removed by name, never written through; the
// new file is private until it replaces another.
TEST(Files, CreateMakesANewFileWhateverStoodThere) {
  ScratchDir dir;
  dir.Write("VICTIM", "precious");
  dir.Write("RO", "read-only");
  chmod(dir.Join("RO").c_str(), 0444);
  symlink("VICTIM", dir.Join("LINK").c_str());
  symlink("NOWHERE", dir.Join("DANGLING").c_str());
  // HARD and VICTIM are one file under two names. Truncating HARD in place would wipe out
  // "precious", so the name has to be unlinked first; the link count of 1 below confirms a file of
  // its own.
  link(dir.Join("VICTIM").c_str(), dir.Join("HARD").c_str());
  mkfifo(dir.Join("FIFO").c_str(), 0644);
  for (const char* name : {"NEW", "RO", "LINK", "DANGLING", "HARD", "FIFO"}) {
    int fd = -1;
    ASSERT_EQ(HostCreate(dir.Join(name).c_str(), fd), 0) << name;
    std::size_t written = 0;
    EXPECT_EQ(HostWrite(fd, "new", 3, written), 0);
    struct stat st;
    fstat(fd, &st);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_nlink, 1u) << name;
    // The umask can only be read by setting it: the call returns the mask under which this file
    // was created and leaves 022 in force for the next round. With 022 the expected mode is 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600 & ~static_cast<unsigned>(umask(022))) << name;
    EXPECT_EQ(HostClose(fd), 0);
    EXPECT_EQ(dir.Read(name), "new") << name;
  }
  EXPECT_EQ(dir.Read("VICTIM"), "precious");
  EXPECT_FALSE(dir.Exists("NOWHERE"));

  mkdir(dir.Join("SUB").c_str(), 0755);
  int fd = -1;
  EXPECT_EQ(HostCreate(dir.Join("SUB").c_str(), fd), kDosAccessDenied) << "a directory stays";
}

TEST(Files, AttributesAreTakenOverByTheReplacement) {
  ScratchDir dir;
  dir.Write("OLD", "old");
  chmod(dir.Join("OLD").c_str(), 0640);
  FileAttributes attributes;
  // The attributes are taken by the erase check, while the old file still stands, and given later
  // to the new file through its descriptor. That widens the mode from the private one HostCreate
  // sets to 0640.
  ASSERT_EQ(HostEraseCheck(dir.Join("OLD").c_str(), &attributes), 0);
  EXPECT_EQ(attributes.permissions, 0640u);
  int fd = -1;
  ASSERT_EQ(HostCreate(dir.Join("NEW").c_str(), fd), 0);
  HostGiveAttributes(fd, attributes);
  struct stat st;
  fstat(fd, &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_uid, attributes.owner);
  EXPECT_EQ(st.st_gid, attributes.group);
  HostClose(fd);
}

TEST(Files, RenameNeverReplacesButReplacingDoes) {
  ScratchDir dir;
  dir.Write("A", "a");
  dir.Write("B", "b");
  // A bare POSIX rename would silently replace B. HostRename has to refuse and leave both files as
  // they were; only HostRenameReplacing may overwrite.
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

TEST(Files, RewindStartsAgainOnTheSameFile) {
  ScratchDir dir;
  dir.Write("F", "0123456789");
  int fd;
  std::uint64_t size = 0;
  ASSERT_EQ(HostOpenDataRead(dir.Join("F").c_str(), fd, size), 0);
  EXPECT_EQ(size, 10u);
  char buf[16];
  std::size_t got;
  EXPECT_EQ(HostRead(fd, buf, 4, 4, got), 0);
  EXPECT_EQ(std::string(buf, got), "0123");
  // The name now leads to a new file, while the descriptor still holds the unlinked one. Reopening
  // by name would give "another file"; rewinding has to give the original ten bytes, including the
  // four already read.
  unlink(dir.Join("F").c_str());
  dir.Write("F", "another file");
  EXPECT_EQ(HostRewind(fd), 0);
  EXPECT_EQ(HostRead(fd, buf, sizeof buf, 10, got), 0);
  EXPECT_EQ(std::string(buf, got), "0123456789") << "the file opened, not the name";
  HostClose(fd);
  // 6 is the DOS number that EBADF maps to.
  EXPECT_EQ(HostRewind(fd), 6) << "a closed handle";
}

}  // namespace
