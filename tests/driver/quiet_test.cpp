// The quiet console (norkel -q), end to end: nothing at all when all went
// well, each failure and ^C as a plain line, a directory's header before its
// first one, and the fatal report on standard output as ever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/held_lock.h"
#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/terminal_run.h"
#include "support/tiny_disk.h"
#include "support/traced_run.h"

namespace {

const std::string kCannotRead = kSquare + " Cannot read A.ZIP (error 005)";

// What would show on the full console: status lines, a missing data file, a
// rewrite, a read-only TIC file's rename message.
void FillEverythingButAFailure(const std::string& dir) {
  WriteWholeFile(dir + "/A.ZIP", "123456789");
  WriteWholeFile(dir + "/W.TIC", "FILE A.ZIP\r\nCRC 1\r\n");
  WriteWholeFile(dir + "/R.TIC", "FILE A.ZIP\r\nCRC CBF43926\r\n");
  WriteWholeFile(dir + "/M.TIC", "FILE GONE.ZIP\r\n");
  WriteWholeFile(dir + "/RO.TIC", "AREA X\r\nCRC 1\r\n");
  chmod((dir + "/RO.TIC").c_str(), 0444);
}

// Three TIC files naming A.ZIP, which an ordinary user may not read: their
// lines are longer than a screen line together.
void FillThreeFailures(const std::string& dir) {
  WriteWholeFile(dir + "/A.ZIP", "123456789");
  chmod((dir + "/A.ZIP").c_str(), 0);
  WriteWholeFile(dir + "/T1.TIC", "FILE A.ZIP\r\n");
  WriteWholeFile(dir + "/T2.TIC", "FILE A.ZIP\r\nCRC 1\r\n");
  WriteWholeFile(dir + "/T3.TIC", "AREA X\r\nFILE A.ZIP\r\n");
}

std::string Thrice(const std::string& line) {
  return line + line + line;
}

TEST(Quiet, RunThatWentWellShowsNothing) {
  for (const char* option : {"-q", "--quiet"}) {
    SCOPED_TRACE(option);
    ScratchDir dir, empty;
    FillEverythingButAFailure(dir.path());
    RunResult r = RunNorkel({.dir = dir.path(), .args = {option}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.Read("W.TIC"), "FILE A.ZIP\r\nCRC CBF43926\r\n");
    EXPECT_EQ(dir.Read("RO.TIC"), "AREA X\r\nCRC 1\r\n");

    RunResult none = RunNorkel({.dir = empty.path(), .args = {option}});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out + none.err, "") << "no TIC files";
  }
}

// Off a terminal a line ends with LF alone, on one with CR LF; neither
// begins with a CR, and no colour is sent with them.
TEST(Quiet, FailuresArePlainLines) {
  NEEDS(OrdinaryUserMissing());
  ScratchDir dir;
  FillThreeFailures(dir.path());
  OrdinaryUserMayWrite(dir);
  RunResult off = RunNorkel({.dir = dir.path(), .args = {"-q"}, .user = OrdinaryUser()});
  EXPECT_EQ(off.status, 5);
  EXPECT_EQ(off.out, "");
  EXPECT_EQ(off.err, Thrice(kCannotRead + "\n"));

  TerminalRun on = RunOnTerminal({.dir = dir.path(),
                                  .args = {"-q"},
                                  .environment = {"TERM=xterm", "NO_COLOR"},
                                  .user = OrdinaryUser()});
  EXPECT_EQ(on.status, 5);
  EXPECT_EQ(on.screen, Thrice(kCannotRead + "\r\n"));
  EXPECT_EQ(on.out + on.err, "");
}

// The second ask for the lock comes after the point where the full console
// shows its waiting line.
TEST(Quiet, WaitingForTheLockShowsNothing) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  FillEverythingButAFailure(dir.path());
  HeldLock lock(dir.path());
  ASSERT_TRUE(lock.locked());
  TracedRun traced({.dir = dir.path(), .args = {"-q"}}, "flock");
  ASSERT_TRUE(traced.WaitForLog([](const std::string& log) {
    return CountCalls(log, {"flock"}) >= 2;
  })) << "the run did not wait:\n"
      << traced.Log();
  EXPECT_EQ(traced.run().Err(), "");
  EXPECT_EQ(dir.Read("W.TIC"), "FILE A.ZIP\r\nCRC 1\r\n");
  lock.Release();
  RunResult r = traced.Finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Read("W.TIC"), "FILE A.ZIP\r\nCRC CBF43926\r\n");
}

// The header comes as a line of its own before a directory's first message,
// and not at all for a directory that shows none.
TEST(Quiet, SeveralDirectoriesHeadTheirFirstMessage) {
  NEEDS(OrdinaryUserMissing());
  ScratchDir root;
  for (const char* sub : {"well", "failing", "also-well", "failing-too"}) {
    const std::string dir = root.Join(sub);
    MakeDirectory(dir);
    if (std::string(sub).rfind("failing", 0) == 0) {
      FillThreeFailures(dir);
    } else {
      FillEverythingButAFailure(dir);
    }
  }
  OrdinaryUserMayWrite(root);
  RunResult r = RunNorkel({.dir = root.path(),
                           .args = {"-q", "well", "failing", "also-well", "failing-too"},
                           .user = OrdinaryUser()});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  const std::string lines = Thrice(kCannotRead + "\n");
  EXPECT_EQ(r.err, "Directory: failing\n" + lines + "Directory: failing-too\n" + lines);
}

TEST(Quiet, CtrlCIsAPlainLine) {
  for (bool several : {false, true}) {
    SCOPED_TRACE(several ? "norkel -q slow other" : "norkel -q");
    ScratchDir root;
    root.MakeDir("slow");
    root.MakeDir("other");
    MakeSlowRun(root.Join("slow"));
    std::vector<std::string> args = {"-q"};
    if (several) args.insert(args.end(), {"slow", "other"});
    StartedRun run({.dir = several ? root.path() : root.Join("slow"), .args = args});
    ASSERT_TRUE(run.WaitForOpenFile(root.Join("slow/BIG.DAT")));
    run.Signal(SIGINT);
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(several ? "Directory: slow\n" : "") + "^C\n");
  }
}

TEST(Quiet, FatalReportStillGoesToStandardOutput) {
  NEEDS(StraceMissing());
  ScratchDir root;
  root.MakeDir("A");
  root.MakeDir("B");
  RunResult r = RunNorkel({.dir = root.path(),
                           .args = {"-q", "A", "B"},
                           .wrapper = UnderStrace({"-e", "inject=fchdir:error=EACCES:when=2"})});
  EXPECT_EQ(r.status, 5);
  EXPECT_TRUE(IsFatalReport(r.out, 5)) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
