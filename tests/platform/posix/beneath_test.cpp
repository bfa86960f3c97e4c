#include "platform/posix/beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "support/norkel_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDataFile = O_RDONLY | O_NONBLOCK | O_NOCTTY;
constexpr int kListing = O_RDONLY | O_DIRECTORY;

int OpenDescriptorCount() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// A scratch directory holding the base "in", with every kind of entry a
// hostile inbound may hold, and beside it "out" and SECRET: what must never
// be reached from "in". Escapes lead to files that exist, so that a name let
// out would open something rather than fail by chance.
class BeneathTree {
 public:
  BeneathTree() {
    Dir("in/SUB/DEEP");
    Dir("out");
    top_.Write("SECRET", "outside");
    top_.Write("out/SECRET", "outside");
    top_.Write("in/FILE", "inside");
    top_.Write("in/SUB/INNER", "inside");
    mkfifo(top_.Join("in/FIFO").c_str(), 0644);
    Link("TOFILE", "FILE");
    Link("TOSUB", "SUB");
    Link("TODEEP", "SUB/DEEP");
    Link("UP", "..");
    Link("ABSFILE", top_.Join("out/SECRET"));
    Link("ABSDIR", top_.Join("out"));
    Link("CHAIN1", "CHAIN2");
    Link("CHAIN2", "SUB/BACK");
    Link("SUB/BACK", "../FILE");
    Link("LEAVE1", "SUB/LEAVE2");
    Link("SUB/LEAVE2", "../../SECRET");
    Link("PROCFD", "/proc/self/fd/0");
    Link("PROCROOT", "/proc/self/root");
    Link("LOOPA", "LOOPB");
    Link("LOOPB", "LOOPA");
    Link("SELF", "SELF");
    Link("DANGLING", "NOWHERE");
    Link("LONG", std::string(256, 'x'));
    // N1 reaches FILE through 40 links, N0 through 41.
    for (int i = 0; i < 40; ++i) Link("N" + std::to_string(i), "N" + std::to_string(i + 1));
    Link("N40", "FILE");
  }

  const ScratchDir& top() const { return top_; }
  std::string In(const std::string& name) const { return top_.Join("in/" + name); }
  void Link(const std::string& name, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), In(name).c_str()), 0) << name;
  }

 private:
  void Dir(const std::string& path) const { top_.MakeDir(path); }
  ScratchDir top_;
};

struct Case {
  const char* what;
  std::string path;
  int flags;
  const char* opens;  // the entry of "in" that must be opened, or nullptr
  int error;          // otherwise the failure
};

// Each test runs once per way of resolving: openat2 where the kernel offers
// it, and the walk everywhere.
enum class Way { kOpenat2, kWalk };

class EachWay : public testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    ForceBeneathWalkForTests(GetParam() == Way::kWalk);
    if (GetParam() == Way::kOpenat2) {
      int fd = -1;
      if (OpenBeneath(AT_FDCWD, ".", kListing, fd) == 0) close(fd);
      if (!BeneathUsedOpenat2ForTests())
        GTEST_SKIP() << "openat2 is missing or refused here (an older kernel, qemu-user or a "
                        "seccomp filter): only the walk runs";
    }
  }
  void TearDown() override { ForceBeneathWalkForTests(false); }

  // Opens the case's path beneath base and checks that it gave the right file
  // or the right failure, with no descriptor left behind.
  void Check(int base, const Case& c, const BeneathTree& tree) {
    SCOPED_TRACE(c.what);
    int before = OpenDescriptorCount();
    int fd = -1;
    int error = OpenBeneath(base, c.path.c_str(), c.flags, fd);
    EXPECT_EQ(BeneathUsedOpenat2ForTests(), GetParam() == Way::kOpenat2);
    if (c.opens == nullptr) {
      EXPECT_EQ(error, c.error) << strerror(error);
      if (error == 0) close(fd);
    } else if (error != 0) {
      ADD_FAILURE() << "not opened: " << strerror(error);
    } else {
      struct stat got, want;
      ASSERT_EQ(fstat(fd, &got), 0);
      ASSERT_EQ(stat(tree.In(c.opens).c_str(), &want), 0);
      EXPECT_EQ(got.st_dev, want.st_dev);
      EXPECT_EQ(got.st_ino, want.st_ino);
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      close(fd);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
};

TEST_P(EachWay, OpensOnlyWhatLiesBeneath) {
  BeneathTree tree;
  const std::string outsideSecret = tree.top().Join("out/SECRET");
  const Case cases[] = {
      {"plain file", "FILE", kDataFile, "FILE", 0},
      {"file in a subdirectory", "SUB/INNER", kDataFile, "SUB/INNER", 0},
      {"dots and doubled slashes", "./SUB//./INNER", kDataFile, "SUB/INNER", 0},
      {"link to a file inside", "TOFILE", kDataFile, "FILE", 0},
      {"file through a link to a directory inside", "TOSUB/INNER", kDataFile, "SUB/INNER", 0},
      {"chain of links that stays inside", "CHAIN1", kDataFile, "FILE", 0},
      {"40 links", "N1", kDataFile, "FILE", 0},
      {"down and up again", "SUB/DEEP/../../FILE", kDataFile, "FILE", 0},
      {".. from where a link led", "TODEEP/../INNER", kDataFile, "SUB/INNER", 0},
      {"a FIFO does not hang", "FIFO", kDataFile, "FIFO", 0},
      {"relative link that climbs out", "UP/SECRET", kDataFile, nullptr, EXDEV},
      {"link to a file outside", "ABSFILE", kDataFile, nullptr, EXDEV},
      {"link to a directory outside", "ABSDIR/SECRET", kDataFile, nullptr, EXDEV},
      {"chain of links that leaves", "LEAVE1", kDataFile, nullptr, EXDEV},
      {".. at the top", "../SECRET", kDataFile, nullptr, EXDEV},
      {".. past the top", "SUB/../../SECRET", kDataFile, nullptr, EXDEV},
      {"absolute name", outsideSecret, kDataFile, nullptr, EXDEV},
      {"link to /proc/self/fd", "PROCFD", kDataFile, nullptr, EXDEV},
      {"link to /proc/self/root", "PROCROOT/etc", kDataFile, nullptr, EXDEV},
      {"41 links", "N0", kDataFile, nullptr, ELOOP},
      {"loop of two links", "LOOPA", kDataFile, nullptr, ELOOP},
      {"link to itself", "SELF", kDataFile, nullptr, ELOOP},
      {"dangling link", "DANGLING", kDataFile, nullptr, ENOENT},
      {"missing file", "SUB/MISSING", kDataFile, nullptr, ENOENT},
      {"empty name", "", kDataFile, nullptr, ENOENT},
      {"through a regular file", "FILE/X", kDataFile, nullptr, ENOTDIR},
      {"through a link to a regular file", "TOFILE/X", kDataFile, nullptr, ENOTDIR},
      {"directory to list", "SUB", kListing, "SUB", 0},
      {"link to a directory to list", "TOSUB", kListing, "SUB", 0},
      {"the base itself", ".", kListing, ".", 0},
      {"back up to the base", "SUB/..", kListing, ".", 0},
      {"file to list", "FILE", kListing, nullptr, ENOTDIR},
      // A directory only looked into, never read (as the letter-case lookup does).
      {"link to a directory to look into", "TOSUB", O_PATH | O_DIRECTORY, "SUB", 0},
      {"link to a directory outside to look into", "ABSDIR", O_PATH | O_DIRECTORY, nullptr, EXDEV},
      {"file to look into", "TOFILE", O_PATH | O_DIRECTORY, nullptr, ENOTDIR},
      {"trailing slash on a directory", "SUB/", kDataFile, "SUB", 0},
      {"trailing slash on a link to a directory", "TOSUB/", kDataFile, "SUB", 0},
      {"trailing slash on a file", "FILE/", kDataFile, nullptr, ENOTDIR},
      {"trailing slash on a link to a file", "TOFILE/", kDataFile, nullptr, ENOTDIR},
      {"trailing slash on a dangling link", "DANGLING/", kDataFile, nullptr, ENOENT},
      {"link target with a 256-byte component", "LONG", kDataFile, nullptr, ENAMETOOLONG},
      {"name of 255 bytes", "." + std::string(250, '/') + "FILE", kDataFile, "FILE", 0},
      {"name of 256 bytes", "." + std::string(251, '/') + "FILE", kDataFile, nullptr, ENAMETOOLONG},
      {"O_CREAT", "FILE", kDataFile | O_CREAT, nullptr, EINVAL},
      {"O_NOFOLLOW", "TOFILE", kDataFile | O_NOFOLLOW, nullptr, EINVAL},
      {"O_PATH without O_DIRECTORY", "TOFILE", O_PATH, nullptr, EINVAL},
  };
  int base = open(tree.In("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(base, 0);
  for (const Case& c : cases) Check(base, c, tree);
  close(base);

  SCOPED_TRACE("relative to the current directory");
  fs::path back = fs::current_path();
  fs::current_path(tree.In(""));
  for (const Case& c : cases) Check(AT_FDCWD, c, tree);
  fs::current_path(back);
}

// Beneath /proc, links that name no path (a process's root, its open files)
// are never followed: openat2 refuses them as magic links, the walk as
// absolute targets or as names that do not exist.
TEST_P(EachWay, ProcMagicLinksAreNotFollowed) {
  ScratchDir dir;
  dir.Write("F", "x");
  int file = open(dir.Join("F").c_str(), O_RDONLY | O_CLOEXEC);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  int base = open("/proc/self", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(base, 0);
  for (const std::string& path :
       {std::string("root"), std::string("root/etc"), std::string("cwd"),
        "fd/" + std::to_string(file), "fd/" + std::to_string(pipeEnds[0])}) {
    int fd = -1;
    int error = OpenBeneath(base, path.c_str(), kDataFile, fd);
    EXPECT_TRUE(error == ELOOP || error == EXDEV || error == ENOENT)
        << path << ": " << strerror(error);
    if (error == 0) close(fd);
  }
  close(base);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(file);
}

INSTANTIATE_TEST_SUITE_P(Beneath, EachWay, testing::Values(Way::kOpenat2, Way::kWalk),
                         [](const testing::TestParamInfo<Way>& row) {
                           return row.param == Way::kOpenat2 ? "Openat2" : "Walk";
                         });

// The walk holds what is left of a name, and the directories it has entered,
// in buffers of fixed size; a name that needs more is refused, never cut.
// Only links made to be long lead there (the kernel has no such bounds).
TEST(BeneathWalk, NamesTooLongForItsBuffersAreRefused) {
  ForceBeneathWalkForTests(true);
  BeneathTree tree;
  int base = open(tree.In("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(base, 0);
  // What is left: a target of 4,000 bytes spliced in front of another one.
  tree.Link("BIG1", "BIG2/" + Repeat("./", 2000));
  tree.Link("BIG2", Repeat("./", 2000) + "SUB");
  // The directories entered: 17 levels of 255-byte names fit, 18 do not. A
  // link target holds at most 4,095 bytes, so two links reach that deep.
  const std::string level(255, 'd');
  std::vector<int> levels{base};
  for (int depth = 1; depth <= 18; ++depth) {
    ASSERT_EQ(mkdirat(levels.back(), level.c_str(), 0755), 0) << depth;
    ASSERT_EQ(fchmodat(levels.back(), level.c_str(), 0755, 0), 0) << depth;
    levels.push_back(openat(levels.back(), level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  tree.Link("T1", level + Repeat("/" + level, 14));
  ASSERT_EQ(symlinkat((level + "/" + level + "/" + level).c_str(), levels[15], "T2"), 0);

  int before = OpenDescriptorCount();
  int fd = -1;
  EXPECT_EQ(OpenBeneath(base, "BIG1", kListing, fd), ENAMETOOLONG);
  ASSERT_EQ(OpenBeneath(base, "T1/T2", kListing, fd), 0) << "17 levels entered, the 18th opened";
  struct stat got, want;
  fstat(fd, &got);
  fstat(levels[18], &want);
  EXPECT_EQ(got.st_ino, want.st_ino);
  close(fd);
  EXPECT_EQ(OpenBeneath(base, "T1/T2/.", kListing, fd), ENAMETOOLONG);
  EXPECT_EQ(OpenDescriptorCount(), before);

  unlinkat(levels[15], "T2", 0);
  for (int depth = 18; depth >= 1; --depth) {
    unlinkat(levels[depth - 1], level.c_str(), AT_REMOVEDIR);
    close(levels[depth]);
  }
  close(base);
  ForceBeneathWalkForTests(false);
}

// The folder of a name the run was given: walked from base, or from "/" for
// an absolute name or link target, climbing by the folder's own ".."; the
// links here are the test user's own, and so followed, but never the last
// component, which is only named.
TEST(FolderWalk, FindsTheFolderThatHoldsTheLastComponent) {
  BeneathTree tree;
  const std::string out = tree.top().Join("out");
  struct Row {
    const char* what;
    std::string path;
    std::string folder;  // the one opened, or "" for the failure
    const char* last;
    int error;
  };
  const Row rows[] = {
      {"a name in base", "NEW", tree.In(""), "NEW", 0},
      {"through a directory", "SUB//./NEW", tree.In("SUB"), "NEW", 0},
      {"through a link", "TODEEP/NEW", tree.In("SUB/DEEP"), "NEW", 0},
      {"a link at the end is only named", "TOFILE", tree.In(""), "TOFILE", 0},
      {"through a link to an absolute name", "ABSDIR/NEW", out, "NEW", 0},
      {".. from where a link led", "TODEEP/../NEW", tree.In("SUB"), "NEW", 0},
      {".. out of base", "../out/NEW", out, "NEW", 0},
      {"an absolute name", out + "/NEW", out, "NEW", 0},
      {"through 41 links", "N0/NEW", "", nullptr, ELOOP},
      {"through a dangling link", "DANGLING/NEW", "", nullptr, ENOENT},
      {"through a file", "FILE/NEW", "", nullptr, ENOTDIR},
      {"a name that ends in a slash", "SUB/", "", nullptr, EISDIR},
      {"a name that ends in ..", "SUB/..", "", nullptr, EISDIR},
      {"the root", "/", "", nullptr, EISDIR},
      {"an empty name", "", "", nullptr, ENOENT},
      {"a name of PATH_MAX bytes", std::string(PATH_MAX - 3, '/') + "NEW", "", nullptr,
       ENAMETOOLONG},
  };
  int base = open(tree.In("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(base, 0);
  const int before = OpenDescriptorCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int folder = -1;
    char last[NAME_MAX + 1] = "";
    const int error = OpenFolderOf(base, row.path.c_str(), geteuid(), folder, last);
    if (row.folder.empty()) {
      EXPECT_EQ(error, row.error) << strerror(error);
      if (error == 0) close(folder);
      continue;
    }
    ASSERT_EQ(error, 0) << strerror(error);
    EXPECT_STREQ(last, row.last);
    EXPECT_NE(fcntl(folder, F_GETFD) & FD_CLOEXEC, 0);
    struct stat got, want;
    ASSERT_EQ(fstat(folder, &got), 0);
    ASSERT_EQ(stat(row.folder.c_str(), &want), 0);
    EXPECT_EQ(got.st_ino, want.st_ino);
    close(folder);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  close(base);
}

// A data file's name has its dots collapsed by its text before it is
// resolved beneath the directory: what stands on the way (nothing, a file, a
// link) does not matter, and a name that climbs out at any step finds
// nothing, even where it would come back in. The letter-case lookup takes
// the collapsed name.
TEST(DataNames, DotsAreTakenAwayByTheTextFirst) {
  BeneathTree tree;
  const fs::path back = fs::current_path();
  fs::current_path(tree.In(""));
  struct Row {
    const char* name;
    const char* opens;  // the entry of "in", or nullptr for not found
  } rows[] = {
      {"SUB/../FILE", "FILE"},
      {"MISSING/../FILE", "FILE"},
      {"FILE/../SUB/./INNER", "SUB/INNER"},
      {"TODEEP/../SUB/INNER", "SUB/INNER"},
      {"UP/../FILE", "FILE"},
      {"missing/../sub/inner", "SUB/INNER"},
      {"TODEEP/../INNER", nullptr},
      {"../in/FILE", nullptr},
      {"SUB/../../in/FILE", nullptr},
      {"SUB/../../SECRET", nullptr},
      {"SUB/..", nullptr},
      {"UP/SECRET", nullptr},
  };
  HostDirectory directory;
  for (const Row& row : rows) {
    HostHandle handle = kNoHandle;
    FileStamp stamp;
    char found[kDataNameRoom];
    const DosError code = HostOpenDataRead(directory, row.name, handle, stamp, found);
    if (row.opens == nullptr) {
      EXPECT_EQ(code, kDosFileNotFound) << row.name;
      if (!code) {
        EXPECT_EQ(HostClose(handle), kDosNoError);
      }
      continue;
    }
    ASSERT_EQ(code, kDosNoError) << row.name;
    struct stat want;
    ASSERT_EQ(stat(tree.In(row.opens).c_str(), &want), 0);
    EXPECT_EQ(stamp.inode, want.st_ino) << row.name;
    EXPECT_STREQ(found, row.opens) << row.name << ": the name it was opened by";
    EXPECT_EQ(HostClose(handle), kDosNoError);
  }
  HostReleaseDirectory(directory);
  fs::current_path(back);
}

// What a child that cannot use openat2 reports.
constexpr int kNoFilter = 77;

// Where the kernel refuses openat2 with refusal, the first call finds out and
// the walk answers it and every later call. Runs in a child process, which a
// seccomp filter then keeps from openat2.
int ResolveWithOpenat2Refused(int refusal, const BeneathTree& tree) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO | (static_cast<unsigned>(refusal) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return kNoFilter;
  ForceBeneathWalkForTests(false);
  int base = open(tree.In("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  int fd = -1;
  bool inside =
      OpenBeneath(base, "TOSUB/INNER", kDataFile, fd) == 0 && !BeneathUsedOpenat2ForTests();
  bool outside =
      OpenBeneath(base, "UP/SECRET", kDataFile, fd) == EXDEV && !BeneathUsedOpenat2ForTests();
  return inside && outside ? 0 : 1;
}

TEST(BeneathProbe, TheWalkAnswersWhereOpenat2IsRefused) {
  BeneathTree tree;
  for (int refusal : {ENOSYS, EPERM}) {
    pid_t pid = fork();
    if (pid == 0) _exit(ResolveWithOpenat2Refused(refusal, tree));
    int status = WaitStatus(pid);
    if (status == kNoFilter)
      GTEST_SKIP() << "no seccomp filter can be set here (qemu-user refuses them)";
    EXPECT_EQ(status, 0) << strerror(refusal);
  }
}

}  // namespace
