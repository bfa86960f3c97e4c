// Where the directory's own lock is not supported (flock failing as on NFS
// without a lock manager, or FUSE), runs lock the file NORKEL.LCK in it
// instead and still take turns; where neither lock can be had, the run
// touches nothing in the directory and says so. A NORKEL.LCK that another
// user could hold the lock of without end is refused at once, held or not.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/one_tic.h"
#include "support/traced_run.h"

namespace {

const std::string kNoFlock = "flock:error=ENOLCK";

enum class Planted { kNothing, kDirectory, kLink, kOthersFile, kOwnFile, kHardLink };
// Who holds a planted file while the run asks for it: the test itself with
// a write lock (lockf), or another user with a read lock (fcntl), who needs
// no more than to read it.
enum class HeldBy { kTest, kOtherUsersReadLock };

struct LockRow {
  const char* what;
  std::string flockFailure;  // the errno flock is made to fail with
  Planted planted;           // what stands at NORKEL.LCK before the run
  int status;
  mode_t mode = 0600;  // a planted file's
  HeldBy heldBy = HeldBy::kTest;
};

// A process of that user that holds a read lock on the file from its start
// (F_SETLK) until it is killed; -1 when it could not take it.
pid_t ReadLockAs(unsigned user, const std::string& file) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    struct flock range = {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    const int fd = setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0
                       ? open(file.c_str(), O_RDONLY | O_NOFOLLOW)
                       : -1;
    if (fd < 0 || fcntl(fd, F_SETLK, &range) != 0) _exit(1);
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool held = pid > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (pid > 0 && !held) waitpid(pid, nullptr, 0);
  return held ? pid : -1;
}

TEST(LockFile, FlockFailuresTakeTheLockFileOrStopTheRun) {
  NEEDS(StraceMissing());
  const LockRow rows[] = {
      {"flock not supported: NORKEL.LCK is locked instead", "ENOLCK", Planted::kNothing, 0},
      {"flock not supported and a directory at NORKEL.LCK", "ENOLCK", Planted::kDirectory, 5},
      {"flock not supported and a link at NORKEL.LCK", "ENOLCK", Planted::kLink, 5},
      {"another user's NORKEL.LCK, mode 0666", "ENOLCK", Planted::kOthersFile, 5, 0666},
      {"another user's NORKEL.LCK, mode 0600", "ENOLCK", Planted::kOthersFile, 5},
      {"the run's user's NORKEL.LCK, mode 0600", "ENOLCK", Planted::kOwnFile, 0},
      {"the run's user's NORKEL.LCK, mode 0666", "ENOLCK", Planted::kOwnFile, 5, 0666},
      // Readable is enough: a read lock keeps the run's write lock out.
      {"the run's user's NORKEL.LCK, mode 0640", "ENOLCK", Planted::kOwnFile, 5, 0640},
      {"the run's user's NORKEL.LCK, mode 0604", "ENOLCK", Planted::kOwnFile, 5, 0604},
      {"the run's user's NORKEL.LCK, mode 0644, read-locked by another user", "ENOLCK",
       Planted::kOwnFile, 5, 0644, HeldBy::kOtherUsersReadLock},
      {"a NORKEL.LCK hard-linked to a file elsewhere", "ENOLCK", Planted::kHardLink, 5},
      // An I/O error is no sign of a file system without locks.
      {"flock failing otherwise", "EIO", Planted::kNothing, 162},
  };
  for (const LockRow& row : rows) {
    if (row.planted == Planted::kOthersFile &&
        SkipRow(row.what, RootMissing("to give NORKEL.LCK to another user")))
      continue;
    if (row.heldBy == HeldBy::kOtherUsersReadLock && SkipRow(row.what, UserMissing(kNobody)))
      continue;
    ScratchDir dir, elsewhere;
    PutOneWrongTic(dir.path());
    const std::string lockFile = dir.Join("NORKEL.LCK");
    if (row.planted == Planted::kDirectory) {
      MakeDirectory(lockFile, 0700);
    } else if (row.planted == Planted::kLink) {
      ASSERT_EQ(symlink(elsewhere.Join("made").c_str(), lockFile.c_str()), 0);
    } else if (row.planted == Planted::kHardLink) {
      elsewhere.Write("target", "");
      ASSERT_EQ(link(elsewhere.Join("target").c_str(), lockFile.c_str()), 0);
    } else if (row.planted != Planted::kNothing) {
      dir.Write("NORKEL.LCK", "");
      ASSERT_EQ(chmod(lockFile.c_str(), row.mode), 0);
      if (row.planted == Planted::kOthersFile) {
        ASSERT_EQ(chown(lockFile.c_str(), kNobody, kNobody), 0);
      }
    }
    // A refused file is held as its planter would hold it: a run that waited
    // for it would end with 033, not 005.
    int planted = -1;
    pid_t reader = -1;
    if (row.status != 0 && row.heldBy == HeldBy::kTest) {
      planted = open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (planted >= 0) {
        ASSERT_EQ(lockf(planted, F_TLOCK, 0), 0);
      }
    } else if (row.heldBy == HeldBy::kOtherUsersReadLock) {
      ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
      reader = ReadLockAs(kNobody, lockFile);
      ASSERT_GT(reader, 0) << row.what << ": the other user holds no read lock";
    }
    const std::vector<std::string> before = dir.List(), beforeElsewhere = elsewhere.List();
    const ino_t inode = StatOf(dir.Join("T.TIC")).st_ino;

    RunResult r =
        RunNorkel({.dir = dir.path(),
                   .wrapper = UnderStrace({"-e", "inject=flock:error=" + row.flockFailure})});
    if (planted >= 0) close(planted);
    if (reader > 0) {
      kill(reader, SIGKILL);
      waitpid(reader, nullptr, 0);
    }

    EXPECT_EQ(r.status, row.status) << row.what;
    EXPECT_EQ(r.out, "") << row.what;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << row.what;
    if (row.status == 0) {
      EXPECT_EQ(ConsoleAfterBanner(r.err), OneTicConsole()) << row.what;
      EXPECT_EQ(dir.Read("T.TIC"), kNewTic) << row.what;
      const struct stat lock = StatOf(lockFile);
      EXPECT_TRUE(S_ISREG(lock.st_mode)) << row.what;
      EXPECT_EQ(lock.st_mode & 07777, 0600u) << row.what;
      EXPECT_EQ(lock.st_size, 0) << row.what << ": it holds no data, and is left in place";
      continue;
    }
    char code[8];
    snprintf(code, sizeof code, "%03d", row.status);
    EXPECT_EQ(ConsoleAfterBanner(r.err), "\r" + kSquare + " Cannot lock this directory (error " +
                                             code + ")\r\n" + kClosingLines)
        << row.what;
    EXPECT_EQ(dir.List(), before) << row.what << ": nothing made, nothing taken away";
    EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << row.what;
    EXPECT_EQ(StatOf(dir.Join("T.TIC")).st_ino, inode) << row.what;
    EXPECT_EQ(elsewhere.List(), beforeElsewhere) << row.what << ": nothing made through a link";
  }
}

// The first run is stopped in the middle of its rewrite, holding NORKEL.LCK;
// a second run started then waits for it.
TEST(LockFile, RunsWithoutFlockStillTakeTurns) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  PutOneWrongTic(dir.path());
  PausedRun first({.dir = dir.path()}, {kNoFlock});
  ASSERT_TRUE(first.WaitUntilPaused());

  int probe = open(dir.Join("NORKEL.LCK").c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(probe, 0) << "the first run made NORKEL.LCK";
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(probe, F_OFD_SETLK, &range), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << "the first run holds it: " << errno;
  close(probe);

  StartedRun second({.dir = dir.path(), .wrapper = UnderStrace({"-e", "inject=" + kNoFlock})});
  EXPECT_TRUE(second.WaitForConsole(kWaitingLine)) << second.Console();
  EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << "the second run only waits";

  RunResult a = first.Finish();
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(ConsoleAfterBanner(a.err), OneTicConsole());
  RunResult b = second.Finish();
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(ConsoleAfterBanner(b.err), kWaitingLine + OneTicConsole());
  EXPECT_EQ(dir.Read("T.TIC"), kNewTic);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.ZIP", "NORKEL.LCK", "T.TIC"}));
}

// The run's lock file is one of its own files, no payload: a FILE line that
// leads to it, by any name, finds no file.
TEST(LockFile, IsNoPayload) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  dir.Write("T.TIC", "File norkel.lck\r\nCrc 1\r\n");
  RunResult r = RunNorkel({.dir = dir.path(),
                           .args = {"--log=-"},
                           .wrapper = UnderStrace({"-e", "inject=" + kNoFlock})});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "T.TIC: MISSING norkel.lck\n");
  EXPECT_TRUE(dir.Exists("NORKEL.LCK"));
  EXPECT_EQ(dir.Read("T.TIC"), "File norkel.lck\r\nCrc 1\r\n");
}

}  // namespace
