#include "platform/posix/proc_locks.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/posix/lock_holder.h"
#include "support/needs.h"
#include "support/scratch_dir.h"
#include "support/users.h"

namespace {

// What a line was read as, in short: the kind, whether it waits, the
// process, the device and the inode; "-" for no line of the kernel's.
std::string Reading(const std::string& line) {
  LockEntry e;
  if (!ParseLockLine(line.data(), line.size(), e)) return "-";
  const char* kinds[] = {"flock", "record", "other"};
  return std::string(kinds[static_cast<int>(e.kind)]) + (e.waiting ? " waiting " : " ") +
         std::to_string(e.process) + " " + std::to_string(e.major) + ":" + std::to_string(e.minor) +
         ":" + std::to_string(e.inode);
}

TEST(ProcLocks, LinesAreReadAsTheKernelWritesThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"1: FLOCK  ADVISORY  READ 24131 fe:00:10953569 0 EOF", "flock 24131 254:0:10953569"},
      {"12: POSIX  ADVISORY  WRITE 7 103:1a:42 0 EOF", "record 7 259:26:42"},
      // An open-file-description lock has no process.
      {"3: OFDLCK ADVISORY  WRITE -1 08:01:9 0 EOF", "record -1 8:1:9"},
      {"4: -> FLOCK  ADVISORY  WRITE 99 fe:00:5 0 EOF", "flock waiting 99 254:0:5"},
      {" 4: -> FLOCK  ADVISORY  WRITE 99 fe:00:5 0 EOF", "flock waiting 99 254:0:5"},
      {"5: LEASE  ACTIVE    READ 100 00:2d:18446744073709551615 0 EOF",
       "other 100 0:45:18446744073709551615"},
      // A process outside this PID namespace.
      {"6: FLOCK  ADVISORY  WRITE 0 fe:00:5 0 EOF", "flock 0 254:0:5"},
      {"7: POSIX *NOINODE* WRITE 5 <none>:0 0 EOF", "-"},
      {"8: FLOCK  ADVISORY  READ 1 fe:00:18446744073709551616 0 EOF", "-"},
      {"9: FLOCK  ADVISORY  READ 1 FE:00:5 0 EOF", "-"},
      {"10: FLOCK  ADVISORY  READ 1", "-"},
      {"FLOCK  ADVISORY  READ 1 fe:00:5 0 EOF", "-"},
      {"", "-"},
  };
  for (const auto& [line, reading] : cases) EXPECT_EQ(Reading(line), reading) << line;
}

// How a child of the test holds the lock: a flock on a directory, a POSIX
// record lock or an open-file-description lock (which /proc/locks gives no
// process for) on a file; as the test's user or another; itself or, once
// the taker has ended, through a child of its that kept the descriptor.
struct HolderRow {
  const char* what;
  LockKind kind;
  bool openFileDescription = false;
  bool otherUser = false;
  bool takerEnds = false;
  LockKind askedFor = kind;
  LockHolderKind expected = LockHolderKind::kSameProgram;
};

// Takes the lock, writes the pid of the process that holds it, and waits.
[[noreturn]] void HoldLock(const HolderRow& row, const std::string& path, int ready) {
  prctl(PR_SET_NAME, "holder\x1b[2J");
  if (row.otherUser && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
    _exit(1);
  const bool directory = row.kind == LockKind::kFlock;
  const int fd = open(path.c_str(), directory ? O_RDONLY | O_DIRECTORY : O_RDWR);
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  const int rc = directory                 ? flock(fd, LOCK_SH)
                 : row.openFileDescription ? fcntl(fd, F_OFD_SETLK, &range)
                                           : fcntl(fd, F_SETLK, &range);
  if (fd < 0 || rc != 0) _exit(1);
  if (row.takerEnds && fork() != 0) _exit(0);
  const pid_t self = getpid();
  if (write(ready, &self, sizeof self) != sizeof self) _exit(1);
  for (;;) pause();
}

TEST(ProcLocks, TheHolderIsTheProcessSeenHoldingTheLock) {
  const HolderRow rows[] = {
      {"a flock of this program's", LockKind::kFlock},
      {"a record lock of this program's", LockKind::kRecord},
      {"an open-file-description lock of this program's", LockKind::kRecord, true},
      {.what = "a flock of another user's",
       .kind = LockKind::kFlock,
       .otherUser = true,
       .expected = LockHolderKind::kNamedProcess},
      {.what = "an open-file-description lock of another user's",
       .kind = LockKind::kRecord,
       .openFileDescription = true,
       .otherUser = true,
       .expected = LockHolderKind::kNamedProcess},
      {.what = "a flock kept by the child of a taker that has ended",
       .kind = LockKind::kFlock,
       .takerEnds = true,
       .expected = LockHolderKind::kUnknown},
      {.what = "a flock, asked about as a record lock",
       .kind = LockKind::kFlock,
       .askedFor = LockKind::kRecord,
       .expected = LockHolderKind::kUnknown},
  };
  for (const HolderRow& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.otherUser && SkipRow(row.what, UserMissing(kNobody))) continue;
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string path = dir.path();
    if (row.kind == LockKind::kRecord) {
      path = dir.Join("LOCK");
      dir.Write("LOCK", "");
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t taker = fork();
    if (taker == 0) HoldLock(row, path, ready[1]);
    close(ready[1]);
    pid_t holding = -1;
    const bool held = read(ready[0], &holding, sizeof holding) == sizeof holding;
    close(ready[0]);
    if (row.takerEnds) waitpid(taker, nullptr, 0);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const LockHolder holder = FindLockHolder(fd, row.askedFor);
    close(fd);
    kill(holding > 0 ? holding : taker, SIGKILL);
    if (!row.takerEnds) waitpid(taker, nullptr, 0);
    ASSERT_TRUE(held) << "the child holds no lock";
    EXPECT_EQ(holder.kind, row.expected);
    if (row.expected == LockHolderKind::kUnknown) continue;
    EXPECT_EQ(holder.process, static_cast<std::uint32_t>(holding));
    if (row.expected == LockHolderKind::kNamedProcess) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(holder.name.chars), holder.name.length),
                "holder\x1b[2J");
    }
  }
}

}  // namespace
