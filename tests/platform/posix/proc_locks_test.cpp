#include "platform/posix/proc_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/scratch_dir.h"

namespace {

struct LineCase {
  const char* what;
  std::string line;
  bool parsed;
  LockEntry entry;
};

TEST(ProcLocks, LinesAreReadAsTheKernelWritesThem) {
  const LineCase cases[] = {
      {"flock",
       "1: FLOCK  ADVISORY  READ 24131 fe:00:10953569 0 EOF",
       true,
       {LockKind::kFlock, false, 24131, 0xfe, 0, 10953569}},
      {"POSIX record lock",
       "12: POSIX  ADVISORY  WRITE 7 103:1a:42 0 EOF",
       true,
       {LockKind::kRecord, false, 7, 0x103, 0x1a, 42}},
      {"open-file-description lock, no process",
       "3: OFDLCK ADVISORY  WRITE -1 08:01:9 0 EOF",
       true,
       {LockKind::kRecord, false, -1, 8, 1, 9}},
      {"a waiter",
       "4: -> FLOCK  ADVISORY  WRITE 99 fe:00:5 0 EOF",
       true,
       {LockKind::kFlock, true, 99, 0xfe, 0, 5}},
      {"a waiter, indented",
       " 4: -> FLOCK  ADVISORY  WRITE 99 fe:00:5 0 EOF",
       true,
       {LockKind::kFlock, true, 99, 0xfe, 0, 5}},
      {"lease",
       "5: LEASE  ACTIVE    READ 100 00:2d:18446744073709551615 0 EOF",
       true,
       {LockKind::kOther, false, 100, 0, 0x2d, 18446744073709551615u}},
      {"process outside the namespace",
       "6: FLOCK  ADVISORY  WRITE 0 fe:00:5 0 EOF",
       true,
       {LockKind::kFlock, false, 0, 0xfe, 0, 5}},
      {"no inode", "7: POSIX *NOINODE* WRITE 5 <none>:0 0 EOF", false, {}},
      {"inode too large", "8: FLOCK  ADVISORY  READ 1 fe:00:18446744073709551616 0 EOF", false, {}},
      {"upper-case hexadecimal", "9: FLOCK  ADVISORY  READ 1 FE:00:5 0 EOF", false, {}},
      {"cut short", "10: FLOCK  ADVISORY  READ 1", false, {}},
      {"no ordinal", "FLOCK  ADVISORY  READ 1 fe:00:5 0 EOF", false, {}},
      {"empty", "", false, {}},
  };
  for (const LineCase& c : cases) {
    LockEntry entry;
    ASSERT_EQ(ParseLockLine(c.line.data(), c.line.size(), entry), c.parsed) << c.what;
    if (!c.parsed) continue;
    EXPECT_EQ(entry.kind, c.entry.kind) << c.what;
    EXPECT_EQ(entry.waiting, c.entry.waiting) << c.what;
    EXPECT_EQ(entry.process, c.entry.process) << c.what;
    EXPECT_EQ(entry.major, c.entry.major) << c.what;
    EXPECT_EQ(entry.minor, c.entry.minor) << c.what;
    EXPECT_EQ(entry.inode, c.entry.inode) << c.what;
  }
}

// A child holds a flock on the directory under the command name given ("" to
// keep this process's own); the holder is found by that name, and not at all
// when it is this process's own, as a NORKEL run's is.
TEST(ProcLocks, TheHolderIsFoundUnlessItGoesByThisProcesssName) {
  for (const std::string name : {"other\x1b[2J", ""}) {
    ScratchDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (!name.empty()) prctl(PR_SET_NAME, name.c_str());
      const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_SH) != 0) _exit(1);
      const char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child holds no lock";
    close(ready[0]);
    const struct stat st = StatOf(dir.path());
    LockHolder holder;
    const bool found = FindOtherHolder(st.st_dev, st.st_ino, LockKind::kFlock, holder);
    LockHolder none;
    const bool foundAsRecord = FindOtherHolder(st.st_dev, st.st_ino, LockKind::kRecord, none);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(foundAsRecord) << "a flock is no record lock";
    if (name.empty()) {
      EXPECT_FALSE(found) << "a holder by this process's name is taken for a NORKEL run";
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(holder.process, static_cast<std::uint32_t>(child));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(holder.name.chars), holder.name.length),
              name);
  }
}

}  // namespace
