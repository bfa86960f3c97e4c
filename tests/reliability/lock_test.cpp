// One run per directory: runs started together take turns, a run that waits
// says so (naming a holder that is no NORKEL run where it can see it hold
// the lock) and can be interrupted
// while it waits, a wait ends when --wait says and the directory is then
// passed over, and runs in other directories never wait for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/btrfs_disk.h"
#include "support/foreign_lock.h"
#include "support/held_lock.h"
#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/one_tic.h"
#include "support/poll.h"
#include "support/python_crc.h"
#include "support/traced_run.h"

namespace {

// The exit status of a run that ends within the poll limit; -1 when it does
// not (it is killed as the test leaves). A run that waits for a lock nobody
// lets go of waits for its --wait, 60 seconds unless given, and then fails
// with 33, so the limit tells a run that ends from a hang.
int StatusWithin(StartedRun& run) {
  return run.EndsWithin(kPollLimit) ? run.Finish().status : -1;
}

// The run's asks for the lock so far, as strace logged them.
int Asks(const std::string& log) {
  return CountCalls(log, {"flock"});
}

struct Identity {
  ino_t inode;
  timespec mtime;
};
Identity IdentityOf(const std::string& path) {
  struct stat st = {};
  stat(path.c_str(), &st);
  return {st.st_ino, st.st_mtim};
}
bool operator==(const Identity& a, const Identity& b) {
  return a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// A waiting run, once its line shows, must sit still: it asks for the lock
// twice more and is refused, and the TIC file, the directory and its console
// stay as they are while the lock is held.
void ExpectStillWaiting(TracedRun& run, const ScratchDir& dir, const Identity& tic,
                        const std::string& what) {
  const int asked = Asks(run.Log());
  EXPECT_TRUE(run.WaitForLog([asked](const std::string& log) { return Asks(log) >= asked + 2; }))
      << what << ": the run no longer asks for the lock\n"
      << run.Log();
  EXPECT_FALSE(run.run().Ended()) << what;
  EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << what;
  EXPECT_TRUE(IdentityOf(dir.Join("T.TIC")) == tic) << what;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.ZIP", "T.TIC"})) << what;
  EXPECT_EQ(run.run().Console(), HeldLock::WaitingLine()) << what;
}

std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at < size; at += 8) {
    std::uint64_t word = random();
    for (std::size_t b = 0; b < 8 && at + b < size; ++b)
      bytes[at + b] = static_cast<char>(word >> (8 * b));
  }
  return bytes;
}

// The first run of each round is stopped by strace right after it has taken
// the lock, until every other run shows that it waits; then the others,
// started together, take turns among themselves. They wait as long as it
// takes, so that a slow machine never makes one give up.
TEST(Lock, RunsStartedTogetherTakeTurns) {
  NEEDS(PythonMissing());
  NEEDS(StraceMissing());
  constexpr int kRounds = 5, kRuns = 4, kTics = 60;
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<std::size_t> payloadSize(4 << 10, 300 << 10);
  int waited = 0;
  for (int round = 0; round < kRounds; ++round) {
    ScratchDir dir;
    std::vector<std::string> payloads, names;
    for (int i = 0; i < kTics; ++i) {
      std::size_t size = i == 0 ? std::size_t{4} << 20 : payloadSize(random);
      std::string name = "P" + std::to_string(i) + ".BIN";
      dir.Write(name, RandomBytes(random, size));
      payloads.push_back(dir.Join(name));
      names.push_back(name);
    }
    std::vector<std::string> hexes = PythonCrcHexes(payloads);
    ASSERT_EQ(hexes.size(), static_cast<std::size_t>(kTics));
    std::map<std::string, std::string> expected;
    for (int i = 0; i < kTics; ++i) {
      std::string name = "T" + std::to_string(i) + ".TIC";
      std::string file = "File P" + std::to_string(i) + ".BIN\r\n";
      std::string wrong = "Crc 0BAD" + std::to_string(1000 + i) + "\r\n";
      std::string desc = "Desc payload " + std::to_string(i) + "\r\n";
      std::string right = "CRC " + hexes[static_cast<std::size_t>(i)] + "\r\n";
      // The wrong CRC line stands after the FILE line in some, before it in others.
      if (i % 2 == 0) {
        dir.Write(name, "Area LOCKTEST\r\n" + file + wrong + desc);
      } else {
        dir.Write(name, "Area LOCKTEST\r\n" + wrong + file + desc);
      }
      expected[name] = "Area LOCKTEST\r\n" + file + right + desc;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());

    const NorkelCall call = {.dir = dir.path(), .args = {"--wait=4000000000"}};
    TracedRun first(call, "flock", {"flock:signal=SIGSTOP:when=1"});
    ASSERT_TRUE(first.WaitForStops(1)) << first.Log();
    ASSERT_EQ(CountCalls(first.Log(), {"flock"}, {"LOCK_EX", " = 0"}), 1) << first.Log();
    std::deque<StartedRun> runs;
    for (int r = 1; r < kRuns; ++r) runs.emplace_back(call);
    for (StartedRun& run : runs)
      EXPECT_TRUE(run.WaitForConsole(kWaitingLine, StartedRun::Shows::kSomewhere))
          << "round " << round << ": " << run.Console();
    const RunResult firstRun = first.Finish();
    EXPECT_EQ(firstRun.status, 0) << "round " << round;
    std::vector<std::string> consoles = {ConsoleAfterBanner(firstRun.err)};
    EXPECT_EQ(firstRun.out, "") << "round " << round;
    for (StartedRun& run : runs) {
      EXPECT_EQ(StatusWithin(run), 0) << "round " << round;
      EXPECT_EQ(run.Out(), "") << "round " << round;
      consoles.push_back(run.Console());
    }
    for (const std::string& console : consoles) {
      if (console.compare(0, kWaitingLine.size(), kWaitingLine) == 0) ++waited;
      EXPECT_EQ(console.find(kSquare), std::string::npos) << "round " << round << ": " << console;
      EXPECT_EQ(console.find("Waiting for process"), std::string::npos)
          << "round " << round << ": a NORKEL run is not named: " << console;
    }
    for (const auto& [name, text] : expected)
      EXPECT_EQ(dir.Read(name), text) << name << " in round " << round;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << "round " << round;
    EXPECT_EQ(dir.List(), names) << "round " << round;
  }
  EXPECT_EQ(waited, kRounds * (kRuns - 1)) << "every run but the first waited, and showed it";
}

TEST(Lock, WaitingRunShowsItsLineAndGoesOnWhenTheLockIsFreed) {
  NEEDS(StraceMissing());
  // The lock is the processed directory's, also when it is named on the
  // command line by a run started elsewhere.
  for (bool named : {false, true}) {
    const std::string what = named ? "named on the command line" : "started in the directory";
    ScratchDir dir, elsewhere;
    PutOneWrongTic(dir.path());
    Identity tic = IdentityOf(dir.Join("T.TIC"));
    HeldLock lock(dir.path());
    ASSERT_TRUE(lock.locked());
    NorkelCall call = {.dir = dir.path()};
    if (named) call = {.dir = elsewhere.path(), .args = {dir.path()}};
    TracedRun run(call, "flock");
    ASSERT_TRUE(run.run().WaitForConsole(HeldLock::WaitingLine()))
        << what << ": " << run.run().Console();
    ExpectStillWaiting(run, dir, tic, what);
    lock.Release();
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(ConsoleAfterBanner(r.err), HeldLock::WaitingLine() + OneTicConsole()) << what;
    EXPECT_EQ(dir.Read("T.TIC"), kNewTic) << what;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << what;
  }
}

TEST(Lock, InterruptWhileWaitingEndsTheRunWith255) {
  struct Interrupt {
    int sig;
    std::string consoleTail;
  };
  const Interrupt interrupts[] = {{SIGINT, "^C\r\n"}, {SIGTERM, ""}, {SIGHUP, ""}, {SIGQUIT, ""}};
  for (const Interrupt& i : interrupts) {
    const std::string what = "signal " + std::to_string(i.sig);
    ScratchDir dir;
    PutOneWrongTic(dir.path());
    Identity tic = IdentityOf(dir.Join("T.TIC"));
    HeldLock lock(dir.path());
    ASSERT_TRUE(lock.locked());
    StartedRun run({.dir = dir.path()});
    ASSERT_TRUE(run.WaitForConsole(HeldLock::WaitingLine())) << what << ": " << run.Console();
    run.Signal(i.sig);
    // The lock is still held: the run ends from inside its wait.
    EXPECT_EQ(StatusWithin(run), 255) << what;
    EXPECT_EQ(run.Out(), "") << what;
    EXPECT_EQ(run.Console(), HeldLock::WaitingLine() + i.consoleTail) << what;
    EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << what;
    EXPECT_TRUE(IdentityOf(dir.Join("T.TIC")) == tic) << what;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.ZIP", "T.TIC"})) << what;
  }
}

// The signals are seen to reach the run (strace logs each), and the run asks
// for the lock again after them.
TEST(Lock, SignalsIgnoredAtStartDoNotEndTheWait) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  PutOneWrongTic(dir.path());
  Identity tic = IdentityOf(dir.Join("T.TIC"));
  HeldLock lock(dir.path());
  ASSERT_TRUE(lock.locked());
  TracedRun run({.dir = dir.path(), .setup = {.ignoredSignals = {SIGINT, SIGHUP, SIGQUIT}}},
                "flock");
  ASSERT_TRUE(run.run().WaitForConsole(HeldLock::WaitingLine())) << run.run().Console();
  for (int sig : {SIGINT, SIGHUP, SIGQUIT}) run.run().Signal(sig);
  EXPECT_TRUE(run.WaitForLog([](const std::string& log) {
    return log.find("--- SIGINT") != std::string::npos &&
           log.find("--- SIGHUP") != std::string::npos &&
           log.find("--- SIGQUIT") != std::string::npos;
  })) << run.Log();
  ExpectStillWaiting(run, dir, tic, "after ignored signals");
  lock.Release();
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ConsoleAfterBanner(r.err), HeldLock::WaitingLine() + OneTicConsole());
  EXPECT_EQ(dir.Read("T.TIC"), kNewTic);
}

// Anyone who may read an inbound can hold its lock without end (another
// user's flock -s): a run waits --wait seconds at most, naming the holder,
// then passes the directory over with 033 and does the next one; --wait=0
// does not wait at all, a check gives up as a run does, and a failure
// before it keeps its own code.
TEST(Lock, AHolderThatIsNoRunIsWaitedForAsLongAsWaitSays) {
  NEEDS(UserMissing(kNobody));
  NEEDS(FlockMissing());
  ScratchDir root;
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  for (const char* sub : {"HELD", "NEXT", "FAILS"}) root.MakeDir(sub);
  PutOneWrongTic(root.Join("HELD"));
  PutOneWrongTic(root.Join("FAILS"));
  root.MakeDir("FAILS/NORKEL.TM!");
  ForeignLock holder(root.Join("HELD"), kNobody);
  ASSERT_TRUE(holder.held());

  const std::string cannotLock = kSquare + " Cannot lock this directory (error 033)";
  // A quiet console's line has no square.
  const std::string quietCannotLock = "Cannot lock this directory (error 033)";
  const std::string failedLine = "HELD: FAILED Cannot lock this directory (error 033)\n";
  const std::string heldPart = "Directory: HELD\r\n";
  const std::string refused = "\r" + cannotLock + "\r\n" + kClosingLines;
  const std::string nextPart = "Directory: NEXT\r\n" + OneTicConsole();
  const std::string nextLine = "NEXT/T.TIC: FIXED A.ZIP CBF43926 (old 1)\n";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string console;  // after the banner, or all of it under -q
    std::string out;      // the report lines (--log=- unless a check)
    bool waits;
  };
  const Row rows[] = {
      {"a second's wait",
       {"--wait=1", "HELD", "NEXT"},
       33,
       heldPart + HolderWaitingLine(holder.process(), "flock") + refused + nextPart,
       failedLine + nextLine,
       true},
      {"a quiet run's",
       {"-q", "--wait", "1", "HELD", "NEXT"},
       33,
       "Directory: HELD\n" + quietCannotLock + "\n",
       failedLine + nextLine,
       true},
      {"no wait",
       {"--wait=0", "HELD", "NEXT"},
       33,
       heldPart + refused + nextPart,
       failedLine + nextLine,
       false},
      {"after an earlier failure",
       {"-q", "--wait=0", "FAILS", "HELD"},
       5,
       "Directory: FAILS\nT.TIC: Cannot create NORKEL.TM! (error 005)\nDirectory: HELD\n" +
           quietCannotLock + "\n",
       "FAILS/T.TIC: FAILED Cannot create NORKEL.TM! (error 005)\n" + failedLine,
       false},
      {"a check's",
       {"-q", "--check", "--wait=0", "HELD", "NEXT"},
       33,
       "Directory: HELD\n" + quietCannotLock + "\n",
       failedLine + "NEXT/T.TIC: WRONG A.ZIP CBF43926 (old 1)\n",
       false},
  };
  for (const Row& row : rows) {
    PutOneWrongTic(root.Join("NEXT"));
    auto given = [&row](const char* word) {
      return std::find(row.args.begin(), row.args.end(), word) != row.args.end();
    };
    std::vector<std::string> args = row.args;
    if (!given("--check")) args.insert(args.begin(), "--log=-");
    const auto start = std::chrono::steady_clock::now();
    RunResult r = RunNorkel({.dir = root.path(), .args = args});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, row.status) << row.what;
    EXPECT_EQ(r.out, row.out) << row.what;
    EXPECT_EQ(given("-q") ? r.err : ConsoleAfterBanner(r.err), row.console) << row.what;
    if (row.waits) {
      EXPECT_GE(took, std::chrono::seconds(1)) << row.what << ": it waited the second";
    }
    EXPECT_EQ(ReadWholeFile(root.Join("HELD/T.TIC")), kOldTic) << row.what;
    if (given("NEXT")) {
      EXPECT_EQ(ReadWholeFile(root.Join("NEXT/T.TIC")), given("--check") ? kOldTic : kNewTic)
          << row.what;
    }
  }
}

// The holder's line, shown while the run waits, and the run goes on once the
// holder is gone.
void ExpectWaitingLine(const NorkelCall& call, std::optional<ForeignLock>& holder,
                       const std::string& line, const std::string& what) {
  StartedRun run(call);
  EXPECT_TRUE(run.WaitForConsole(line)) << what << ": " << run.Console();
  holder.reset();
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 0) << what;
  EXPECT_EQ(ConsoleAfterBanner(r.err), line + OneTicConsole()) << what;
  EXPECT_EQ(ReadWholeFile(call.dir + "/T.TIC"), kNewTic) << what;
}

// A command name proves nothing: a holder called norkel that runs another
// program is no NORKEL run, and is named only by a run that may look into its
// descriptors (root's, or its own user's).
TEST(Lock, AHolderCalledNorkelIsNamedOnlyWhereTheRunCanSeeIt) {
  NEEDS(UserMissing(kNobody));
  NEEDS(FlockMissing());
  constexpr unsigned kAnotherUser = kNobody - 1;
  struct Row {
    const char* what;
    unsigned holder;
    std::optional<unsigned> run;  // the tests' user (root) when not set
    bool named;
  };
  const Row rows[] = {
      {"another user's, seen by root", kNobody, std::nullopt, true},
      {"the run's own user's", kNobody, kNobody, true},
      {"another user's, to an ordinary run", kAnotherUser, kNobody, false},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    PutOneWrongTic(dir.path());
    if (row.run) OrdinaryUserMayWrite(dir);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::optional<ForeignLock> holder;
    holder.emplace(dir.path(), row.holder, "norkel");
    ASSERT_TRUE(holder->held()) << row.what;
    const std::string line =
        row.named ? HolderWaitingLine(holder->process(), "norkel") : kUnseenHolderWaitingLine;
    ExpectWaitingLine({.dir = dir.path(), .user = row.run}, holder, line, row.what);
  }
}

// A process of the given number, from clone3's set_tid (root only), that
// goes by that command name and holds nothing; -1 with errno set when none
// can be made. It is there, named, once this returns.
pid_t StartNumbered(pid_t number, const char* name) {
  int named[2];
  if (pipe2(named, O_CLOEXEC) != 0) return -1;
  clone_args args = {};
  args.exit_signal = SIGCHLD;
  pid_t numbers[] = {number};
  args.set_tid = reinterpret_cast<std::uint64_t>(numbers);
  args.set_tid_size = 1;
  const long pid = syscall(SYS_clone3, &args, sizeof args);
  if (pid == 0) {
    prctl(PR_SET_NAME, name);
    close(named[1]);
    for (;;) pause();
  }
  const int failure = errno;
  close(named[1]);
  char byte;
  if (pid > 0) (void)!read(named[0], &byte, 1);
  close(named[0]);
  errno = failure;
  return static_cast<pid_t>(pid);
}

// Processes the test started and has not waited for, killed as the test
// leaves, however it leaves, unless it killed them first.
struct KilledAtEnd {
  std::vector<pid_t> pids;
  ~KilledAtEnd() { KillNow(); }
  void KillNow() {
    for (pid_t pid : pids) {
      if (pid > 0) kill(pid, SIGKILL);
    }
    pids.clear();
  }
};

// /proc/locks goes on naming the process that took a lock once it has ended
// and a child of its still holds it; when that number is taken again (here by
// a process called cron), the run must not blame the new process.
TEST(Lock, AHolderWhoseNumberWasTakenAgainIsNotNamed) {
  NEEDS(RootMissing("to give a process a number of the test's choosing"));
  ScratchDir dir;
  PutOneWrongTic(dir.path());
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t taker = fork();
  if (taker == 0) {
    const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || flock(fd, LOCK_SH) != 0) _exit(1);
    if (fork() == 0) {
      // The keeper, in a process group of its own, so that the taker's
      // number is free once the taker has ended.
      setpgid(0, 0);
      const pid_t self = getpid();
      if (write(ready[1], &self, sizeof self) != sizeof self) _exit(1);
      for (;;) pause();
    }
    _exit(0);
  }
  close(ready[1]);
  KilledAtEnd left;
  pid_t keeper = -1;
  const bool kept = read(ready[0], &keeper, sizeof keeper) == sizeof keeper;
  close(ready[0]);
  left.pids.push_back(keeper);
  EXPECT_EQ(WaitStatus(taker), 0);
  ASSERT_TRUE(kept) << "the taker's child holds no lock";
  const pid_t again = StartNumbered(taker, "cron");
  if (again < 0)
    GTEST_SKIP() << "no process can be given the number " << taker
                 << " here: " << std::strerror(errno);
  left.pids.push_back(again);
  ASSERT_EQ(again, taker);
  ASSERT_EQ(ReadWholeFile("/proc/" + std::to_string(again) + "/comm"), "cron\n");
  StartedRun run({.dir = dir.path()});
  EXPECT_TRUE(run.WaitForConsole(kUnseenHolderWaitingLine)) << run.Console();
  left.KillNow();
  EXPECT_EQ(WaitStatus(again), 128 + SIGKILL);
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ConsoleAfterBanner(r.err), kUnseenHolderWaitingLine + OneTicConsole());
}

// /proc/locks names a btrfs file by the file system's device, which is
// neither folder's st_dev, and a subvolume's folder has the inode number of
// the top level's: with both locked, a run in each names its own folder's
// holder, whichever line /proc/locks lists first.
TEST(Lock, OnABtrfsSubvolumeTheHolderIsNamed) {
  BtrfsDisk disk;
  NEEDS(disk.Missing());
  NEEDS(SetprivMissing());
  NEEDS(FlockMissing());
  const std::string folders[] = {disk.subvolume(), disk.top()};
  ASSERT_EQ(StatOf(folders[0]).st_ino, StatOf(folders[1]).st_ino);
  ASSERT_NE(StatOf(folders[0]).st_dev, StatOf(folders[1]).st_dev);
  std::optional<ForeignLock> holders[2];
  holders[0].emplace(folders[0], 0);
  holders[1].emplace(folders[1], 0, "other");
  std::deque<StartedRun> runs;
  std::string lines[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(holders[i]->held()) << folders[i];
    PutOneWrongTic(folders[i]);
    lines[i] = HolderWaitingLine(holders[i]->process(), i == 0 ? "flock" : "other");
    runs.emplace_back(NorkelCall{.dir = folders[i]});
  }
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(runs[i].WaitForConsole(lines[i])) << folders[i] << ": " << runs[i].Console();
  for (int i = 0; i < 2; ++i) holders[i].reset();
  for (int i = 0; i < 2; ++i) {
    RunResult r = runs[i].Finish();
    EXPECT_EQ(r.status, 0) << folders[i];
    EXPECT_EQ(ConsoleAfterBanner(r.err), lines[i] + OneTicConsole()) << folders[i];
    EXPECT_EQ(ReadWholeFile(folders[i] + "/T.TIC"), kNewTic) << folders[i];
  }
}

TEST(Lock, RunsInOtherDirectoriesDoNotWait) {
  struct Pair {
    const char* what;
    const char* held;
    const char* run;
  };
  const Pair pairs[] = {
      {"a sibling directory", "A", "B"},
      {"a subdirectory of the locked one", "A", "A/SUB"},
      {"the parent of the locked one", "A/SUB", "A"},
  };
  for (const Pair& p : pairs) {
    ScratchDir root;
    for (const char* sub : {"A", "A/SUB", "B"}) {
      root.MakeDir(sub);
      PutOneWrongTic(root.Join(sub));
    }
    HeldLock lock(root.Join(p.held));
    ASSERT_TRUE(lock.locked());
    StartedRun run({.dir = root.Join(p.run)});
    EXPECT_EQ(StatusWithin(run), 0) << p.what << ": " << run.Console();
    EXPECT_EQ(run.Console(), OneTicConsole()) << p.what;
    EXPECT_EQ(ReadWholeFile(root.Join(p.run) + "/T.TIC"), kNewTic) << p.what;
    EXPECT_EQ(ReadWholeFile(root.Join(p.held) + "/T.TIC"), kOldTic) << p.what;
  }
}

}  // namespace
