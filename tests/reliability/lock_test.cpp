// One run per directory: runs started together take turns, a run that waits
// says so (naming a holder that is no NORKEL run) and can be interrupted
// while it waits, a wait ends when --wait says and the directory is then
// passed over, and runs in other directories never wait for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/foreign_lock.h"
#include "support/held_lock.h"
#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/one_tic.h"
#include "support/python_crc.h"
#include "support/traced_run.h"

namespace {

using std::chrono::milliseconds;

// The exit status of a run that ends within the limit; -1 when it does not
// (it is killed as the test leaves).
int StatusWithin(StartedRun& run, milliseconds limit = milliseconds(5000)) {
  return run.EndsWithin(limit) ? run.Finish().status : -1;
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

TEST(Lock, RunsStartedTogetherTakeTurns) {
  NEEDS(PythonMissing());
  constexpr int kRounds = 5, kRuns = 4, kTics = 60;
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<std::size_t> payloadSize(4 << 10, 300 << 10);
  int waited = 0;
  for (int round = 0; round < kRounds; ++round) {
    ScratchDir dir;
    std::vector<std::string> payloads, names;
    for (int i = 0; i < kTics; ++i) {
      // One big payload keeps the first run busy while the others start.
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

    std::deque<StartedRun> runs;
    for (int r = 0; r < kRuns; ++r) runs.emplace_back(NorkelCall{.dir = dir.path()});
    for (StartedRun& run : runs) {
      EXPECT_EQ(StatusWithin(run, milliseconds(20000)), 0) << "round " << round;
      EXPECT_EQ(run.Out(), "") << "round " << round;
      std::string console = run.Console();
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
  std::cout << waited << " of " << kRounds * kRuns << " runs waited\n";
  EXPECT_GT(waited, 0) << "the runs never overlapped, so nothing was shown";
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
      EXPECT_GE(took, milliseconds(1000)) << row.what << ": it waited the second";
    }
    EXPECT_EQ(ReadWholeFile(root.Join("HELD/T.TIC")), kOldTic) << row.what;
    if (given("NEXT")) {
      EXPECT_EQ(ReadWholeFile(root.Join("NEXT/T.TIC")), given("--check") ? kOldTic : kNewTic)
          << row.what;
    }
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
    EXPECT_EQ(StatusWithin(run, milliseconds(3000)), 0) << p.what << ": " << run.Console();
    EXPECT_EQ(run.Console(), OneTicConsole()) << p.what;
    EXPECT_EQ(ReadWholeFile(root.Join(p.run) + "/T.TIC"), kNewTic) << p.what;
    EXPECT_EQ(ReadWholeFile(root.Join(p.held) + "/T.TIC"), kOldTic) << p.what;
  }
}

}  // namespace
