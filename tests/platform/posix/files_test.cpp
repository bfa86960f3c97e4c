#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/lease_break.h"
#include "support/norkel_run.h"
#include "support/posix_acl.h"

namespace {

// The descriptor a handle of this host stands for.
int Fd(HostHandle handle) {
  return static_cast<int>(handle);
}

TEST(DosErrors, HostErrorsMapToDosNumbers) {
  struct Case {
    int host;
    DosError dos;
  } cases[] = {{ENOENT, 2},  {ENOTDIR, 3},     {ELOOP, 3},    {EMFILE, 4},     {EACCES, 5},
               {EPERM, 5},   {EISDIR, 5},      {EEXIST, 5},   {EBADF, 6},      {ENOMEM, 8},
               {EXDEV, 17},  {ENOSPC, 101},    {EDQUOT, 101}, {EFBIG, 101},    {EROFS, 150},
               {ENXIO, 152}, {ENOMEDIUM, 152}, {EIO, 162},    {EOVERFLOW, 162}};
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.host), c.dos) << c.host;
    EXPECT_EQ(IsDiskFullErrno(c.host), c.dos == kDosDiskFull) << c.host;
  }
}

// A TIC file held open since it was read, with its stamp and attributes.
struct Held {
  HostHandle fd = kNoHandle;
  FileStamp stamp;
  FileAttributes attributes;
  ~Held() {
    if (fd >= 0) close(Fd(fd));
  }
};

// The check's answer, and whether it found the file read-only.
DosError Check(const ScratchDir& dir, const Held& held, bool* readOnly = nullptr) {
  FileAttributes attributes;
  const DosError code =
      HostCheckReplaceable(held.fd, dir.Join("T").c_str(), held.stamp, attributes);
  if (readOnly != nullptr) *readOnly = attributes.readOnly;
  return code;
}

TEST(Files, ReadOnlyFileIsOpenedButNeverReplaced) {
  HostDirectory directory;
  ScratchDir dir;
  dir.Write("T", "keep");
  chmod(dir.Join("T").c_str(), 0444);
  Held held;
  ASSERT_EQ(HostOpenRead(directory, dir.Join("T").c_str(), held.fd, held.stamp, held.attributes),
            kDosNoError)
      << "reading a read-only file works";
  EXPECT_EQ(held.stamp.size, 4u);
  bool readOnly = false;
  EXPECT_EQ(Check(dir, held, &readOnly), kDosNoError);
  EXPECT_TRUE(readOnly) << "for root too";
  EXPECT_EQ(HostRemove(dir.Join("T").c_str()), kDosNoError)
      << "the run's own files go whatever their mode";
  EXPECT_EQ(HostRemove(dir.Join("T").c_str()), kDosFileNotFound);
}

// Before a replacement the held file must be linked, unchanged, and still the
// one the name leads to.
TEST(Files, ReplacementCheckSeesEveryChangeSinceTheOpen) {
  HostDirectory directory;
  struct Case {
    const char* what;
    void (*change)(const ScratchDir& dir);
    DosError code;
  } cases[] = {
      {"unchanged", [](const ScratchDir&) {}, 0},
      {"appended to",
       [](const ScratchDir& dir) {
         int fd = open(dir.Join("T").c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
         EXPECT_EQ(write(fd, "more", 4), 4);
         close(fd);
       },
       kDosFileNotFound},
      {"rewritten in place to the same size",
       [](const ScratchDir& dir) {
         const timespec later[2] = {{UTIME_OMIT, 0}, {2000000000, 0}};
         int fd = open(dir.Join("T").c_str(), O_WRONLY | O_NONBLOCK);
         EXPECT_EQ(pwrite(fd, "READ", 4, 0), 4);
         futimens(fd, later);
         close(fd);
       },
       kDosFileNotFound},
      {"another file renamed over it",
       [](const ScratchDir& dir) {
         dir.Write("NEW", "read");
         rename(dir.Join("NEW").c_str(), dir.Join("T").c_str());
       },
       kDosFileNotFound},
      {"taken away", [](const ScratchDir& dir) { unlink(dir.Join("T").c_str()); },
       kDosFileNotFound},
      {"a link put at its name",
       [](const ScratchDir& dir) {
         link(dir.Join("T").c_str(), dir.Join("KEEP").c_str());
         unlink(dir.Join("T").c_str());
         symlink("KEEP", dir.Join("T").c_str());
       },
       kDosFileNotFound},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("T", "read");
    Held held;
    ASSERT_EQ(HostOpenRead(directory, dir.Join("T").c_str(), held.fd, held.stamp, held.attributes),
              kDosNoError)
        << c.what;
    // Without its lease, as where none can be had: the stamp alone shows a change.
    fcntl(Fd(held.fd), F_SETLEASE, F_UNLCK);
    held.stamp.leased = false;
    c.change(dir);
    EXPECT_EQ(Check(dir, held), c.code) << c.what;
  }
}

TEST(Files, FileOpenForWritingIsNotTakenAndALeaseBreakShows) {
  HostDirectory directory;
  // The run's answer to a lease's break, which the check asks of.
  signal(SIGIO, [](int) { GiveUpBrokenLease(); });
  ScratchDir dir;
  dir.Write("T", "text");
  Held held;
  int writer = open(dir.Join("T").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(HostOpenRead(directory, dir.Join("T").c_str(), held.fd, held.stamp, held.attributes),
            kDosSharingViolation)
      << "a writer is at work";
  close(writer);
  ASSERT_EQ(HostOpenRead(directory, dir.Join("T").c_str(), held.fd, held.stamp, held.attributes),
            kDosNoError);
  if (!held.stamp.leased) GTEST_SKIP() << "skipped: no lease could be had here";
  EXPECT_EQ(Check(dir, held), kDosNoError);
  // A writer's open starts breaking the lease (and, without waiting, fails);
  // the lease is given up at once, and the next open goes through.
  EXPECT_LT(open(dir.Join("T").c_str(), O_WRONLY | O_NONBLOCK), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(Check(dir, held), kDosFileNotFound);
  const int writer2 = open(dir.Join("T").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(writer2, 0);
  close(writer2);
  signal(SIGIO, SIG_DFL);
}

// Whatever stands at a TIC file's name in its place is no TIC file.
TEST(Files, OnlyRegularFilesAreOpenedForReading) {
  HostDirectory directory;
  ScratchDir dir;
  dir.Write("T", "text");
  mkfifo(dir.Join("FIFO").c_str(), 0644);
  dir.MakeDir("DIR");
  symlink("T", dir.Join("LINK").c_str());
  MakeSocket(dir.Join("SOCKET"));
  HostHandle fd = kNoHandle;
  FileStamp stamp;
  FileAttributes attributes;
  for (const std::string& name :
       {dir.Join("FIFO"), dir.Join("DIR"), dir.Join("LINK"), dir.Join("SOCKET"),
        dir.Join("MISSING"), std::string("/dev/null")})
    EXPECT_EQ(HostOpenRead(directory, name.c_str(), fd, stamp, attributes), kDosFileNotFound)
        << name;
}

// Whatever stands at the name is removed by name, never written through; the
// new file is private until it replaces another.
TEST(Files, CreateMakesANewFileWhateverStoodThere) {
  HostDirectory directory;
  ScratchDir dir;
  dir.Write("VICTIM", "precious");
  dir.Write("RO", "read-only");
  chmod(dir.Join("RO").c_str(), 0444);
  symlink("VICTIM", dir.Join("LINK").c_str());
  symlink("NOWHERE", dir.Join("DANGLING").c_str());
  link(dir.Join("VICTIM").c_str(), dir.Join("HARD").c_str());
  mkfifo(dir.Join("FIFO").c_str(), 0644);
  for (const char* name : {"NEW", "RO", "LINK", "DANGLING", "HARD", "FIFO"}) {
    MadeFile made;
    ASSERT_EQ(HostCreate(directory, dir.Join(name).c_str(), 0600, made), kDosNoError) << name;
    const HostHandle fd = made.handle;
    std::size_t written = 0;
    EXPECT_EQ(HostWrite(fd, "new", 3, written), kDosNoError);
    struct stat st;
    fstat(Fd(fd), &st);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_nlink, 1u) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600 & ~CurrentUmask()) << name;
    EXPECT_EQ(HostClose(fd), kDosNoError);
    EXPECT_EQ(dir.Read(name), "new") << name;
  }
  EXPECT_EQ(dir.Read("VICTIM"), "precious");
  EXPECT_FALSE(dir.Exists("NOWHERE"));

  dir.MakeDir("SUB");
  MadeFile made;
  EXPECT_EQ(HostCreate(directory, dir.Join("SUB").c_str(), 0600, made), kDosAccessDenied)
      << "a directory stays";
}

// In the run's directory: a new file there takes the directory's default
// ACL, which goes where the replaced file had none.
TEST(Files, AttributesAndAclAreTakenOverByTheReplacement) {
  HostDirectory directory;
  for (bool withAcl : {false, true}) {
    ScratchDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    HostReleaseDirectory(directory);
    dir.Write("T", "old");
    chmod(dir.Join("T").c_str(), 0640);
    const std::string acl = AclBytes({{kUserObj, 6, kNoId},
                                      {kUser, 4, 65533},
                                      {kGroupObj, 0, kNoId},
                                      {kMask, 4, kNoId},
                                      {kOther, 0, kNoId}});
    if (withAcl &&
        setxattr(dir.Join("T").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      GTEST_SKIP() << "skipped: this file system takes no ACL (" << strerror(errno) << ")";
    Held held;
    ASSERT_EQ(HostOpenRead(directory, dir.Join("T").c_str(), held.fd, held.stamp, held.attributes),
              kDosNoError);
    const FileAttributes& attributes = held.attributes;
    EXPECT_EQ(attributes.permissions, 0640u);
    if (!withAcl) {
      ASSERT_EQ(setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
                0);
    }
    MadeFile made;
    ASSERT_EQ(HostCreateLike(directory, "NEW", held.fd, attributes, made), kDosNoError);
    const HostHandle fd = made.handle;
    if (!withAcl) {
      ASSERT_NE(AclOf(dir.Join("NEW"), kAccessAcl), "") << "taken from the directory";
    }
    EXPECT_EQ(HostGiveAttributes(directory, made, held.fd, attributes), kDosNoError);
    struct stat st;
    fstat(Fd(fd), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << withAcl;
    EXPECT_EQ(st.st_uid, attributes.owner);
    EXPECT_EQ(st.st_gid, attributes.group);
    EXPECT_EQ(AclOf(dir.Join("NEW"), kAccessAcl), withAcl ? acl : "") << withAcl;
    EXPECT_EQ(HostClose(fd), kDosNoError);
    HostReleaseDirectory(directory);
    ASSERT_EQ(chdir("/"), 0);
  }
}

// The rename lets go of the renamed file's handle; one that fails leaves
// that file private again.
TEST(Files, ReplacingRenameAndRead) {
  ScratchDir dir;
  dir.Write("A", "a");
  dir.Write("B", "b");
  HostHandle renamed = open(dir.Join("A").c_str(), O_WRONLY);
  HostHandle held = open(dir.Join("B").c_str(), O_RDONLY);
  EXPECT_EQ(HostRenameReplacing(dir.Join("A").c_str(), renamed, dir.Join("B").c_str(), held),
            kDosNoError);
  EXPECT_EQ(renamed, kNoHandle);
  EXPECT_NE(held, kNoHandle) << "this host replaces a file held open";
  close(Fd(held));
  EXPECT_EQ(dir.Read("B"), "a");
  EXPECT_FALSE(dir.Exists("A"));
  dir.Write("C", "c");
  chmod(dir.Join("C").c_str(), 0644);
  renamed = open(dir.Join("C").c_str(), O_WRONLY);
  held = kNoHandle;
  EXPECT_EQ(HostRenameReplacing(dir.Join("C").c_str(), renamed, dir.Join("NODIR/D").c_str(), held),
            kDosFileNotFound);
  EXPECT_EQ(StatOf(dir.Join("C")).st_mode & 0777, 0600u);

  dir.Write("F", "0123456789");
  HostHandle fd = open(dir.Join("F").c_str(), O_RDONLY);
  char buf[16];
  std::size_t got;
  EXPECT_EQ(HostRead(fd, buf, 4, 4, got), kDosNoError);
  EXPECT_EQ(std::string(buf, got), "0123");
  unlink(dir.Join("F").c_str());
  dir.Write("F", "another file");
  EXPECT_EQ(HostRead(fd, buf, sizeof buf, 6, got), kDosNoError);
  EXPECT_EQ(std::string(buf, got), "456789") << "the file opened, not the name";
  EXPECT_EQ(HostClose(fd), kDosNoError);
}

// Whether a name still leads to an open file: not when another file, or a
// link to the file itself, stands there now, nor when nothing does.
TEST(Files, NameLeadsToTheFileMadeItself) {
  HostDirectory directory;
  ScratchDir dir;
  MadeFile made;
  ASSERT_EQ(HostCreate(directory, dir.Join("F").c_str(), 0600, made), kDosNoError);
  EXPECT_EQ(HostNameLeadsTo(dir.Join("F").c_str(), made), kDosNoError);
  symlink(dir.Join("F").c_str(), dir.Join("L").c_str());
  EXPECT_EQ(HostNameLeadsTo(dir.Join("L").c_str(), made), kDosFileNotFound);
  EXPECT_EQ(HostNameLeadsTo(dir.Join("NONE").c_str(), made), kDosFileNotFound);
  dir.Write("G", "g");
  rename(dir.Join("G").c_str(), dir.Join("F").c_str());
  EXPECT_EQ(HostNameLeadsTo(dir.Join("F").c_str(), made), kDosFileNotFound);
  EXPECT_EQ(HostClose(made.handle), kDosNoError);
}

}  // namespace
