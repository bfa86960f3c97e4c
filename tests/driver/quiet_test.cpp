// The quiet console (norkel -q), end to end: nothing at all when all went
// well, each failure and ^C as a plain line without the square, a TIC file's
// behind its name, a directory's header before its first one, and the fatal
// report on standard output as ever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/held_lock.h"
#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/terminal_run.h"
#include "support/tiny_disk.h"
#include "support/traced_run.h"

namespace {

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

// The quiet lines of a directory filled so, each ended by end.
std::string ThreeFailureLines(const std::string& dir, const std::string& end) {
  std::string lines;
  for (const std::string& tic : InDirectoryOrder(dir, {"T1.TIC", "T2.TIC", "T3.TIC"}))
    lines += tic + ": Cannot read A.ZIP (error 005)" + end;
  return lines;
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
  EXPECT_EQ(off.err, ThreeFailureLines(dir.path(), "\n"));

  TerminalRun on = RunOnTerminal({.dir = dir.path(),
                                  .args = {"-q"},
                                  .environment = {"TERM=xterm", "NO_COLOR"},
                                  .user = OrdinaryUser()});
  EXPECT_EQ(on.status, 5);
  EXPECT_EQ(on.screen, ThreeFailureLines(dir.path(), "\r\n"));
  EXPECT_EQ(on.out + on.err, "");
}

// Each kind of failure as a quiet console shows it: a TIC file's message
// behind the TIC file's name, shown as glyphs as every name is (ESC as a
// left arrow); a directory's own as it is.
TEST(Quiet, EachFailureLineSaysWhichFile) {
  enum class Runner { kRoot, kOrdinaryUser, kNobody };
  struct Row {
    const char* what;
    Runner runner;
    std::vector<std::string> fault;  // strace's options, for an injected failure
    std::function<void(const std::string&)> fill;
    std::string line;
  };
  const auto wrongTic = [](const std::string& tic) {
    return [tic](const std::string& dir) {
      WriteWholeFile(dir + "/A.ZIP", "123456789");
      WriteWholeFile(dir + "/" + tic, "FILE A.ZIP\r\nCRC 1\r\n");
    };
  };
  const auto blockedTemp = [wrongTic](const std::string& tic) {
    return [tic, wrongTic](const std::string& dir) {
      wrongTic(tic)(dir);
      MakeDirectory(dir + "/NORKEL.TM!");
    };
  };
  const Row rows[] = {
      {"a data file it may not read",
       Runner::kOrdinaryUser,
       {},
       [](const std::string& dir) {
         WriteWholeFile(dir + "/NODELIST.Z23", "123456789");
         chmod((dir + "/NODELIST.Z23").c_str(), 0);
         WriteWholeFile(dir + "/ABC00002.TIC", "FILE NODELIST.Z23\r\n");
       },
       "ABC00002.TIC: Cannot read NODELIST.Z23 (error 005)"},
      {"a TIC file it may not read",
       Runner::kOrdinaryUser,
       {},
       [](const std::string& dir) {
         WriteWholeFile(dir + "/ABC00004.TIC", "AREA X\r\n");
         chmod((dir + "/ABC00004.TIC").c_str(), 0200);
       },
       "ABC00004.TIC: Cannot read ABC00004.TIC (error 005)"},
      {"a directory standing at NORKEL.TM!",
       Runner::kRoot,
       {},
       blockedTemp("ABC00001.TIC"),
       "ABC00001.TIC: Cannot create NORKEL.TM! (error 005)"},
      {"a TIC name holding an escape sequence",
       Runner::kRoot,
       {},
       blockedTemp("\x1b[2J.TIC"),
       "\u2190[2J.TIC: Cannot create NORKEL.TM! (error 005)"},
      // An ordinary user may not replace root's TIC file in a sticky inbound.
      {"root's TIC file in a sticky inbound",
       Runner::kNobody,
       {},
       [wrongTic](const std::string& dir) {
         wrongTic("ABC00003.TIC")(dir);
         chmod((dir + "/ABC00003.TIC").c_str(), 0666);
         chmod(dir.c_str(), 01777);
       },
       "ABC00003.TIC: Cannot rename NORKEL.TM! to ABC00003.TIC"},
      // No flock (ENOLCK), and a directory where NORKEL.LCK would be.
      {"a directory that cannot be locked",
       Runner::kRoot,
       {"-e", "inject=flock:error=ENOLCK"},
       [wrongTic](const std::string& dir) {
         wrongTic("ABC00001.TIC")(dir);
         MakeDirectory(dir + "/NORKEL.LCK");
       },
       "Cannot lock this directory (error 005)"},
      {"a directory it may enter but not list",
       Runner::kOrdinaryUser,
       {},
       [wrongTic](const std::string& dir) {
         wrongTic("ABC00001.TIC")(dir);
         chmod(dir.c_str(), 0311);
       },
       "Cannot read this directory (error 005)"},
  };
  for (const Row& row : rows) {
    if (row.runner == Runner::kOrdinaryUser && SkipRow(row.what, OrdinaryUserMissing())) continue;
    if (row.runner == Runner::kNobody && SkipRow(row.what, UserMissing(kNobody))) continue;
    if (!row.fault.empty() && SkipRow(row.what, StraceMissing())) continue;
    SCOPED_TRACE(row.what);
    // The inbound lies one down, so that the scratch directory can be
    // cleared whatever mode the inbound is left with.
    ScratchDir root;
    const std::string dir = root.Join("in");
    MakeDirectory(dir);
    row.fill(dir);
    NorkelCall call = {.dir = dir, .args = {"-q"}};
    if (!row.fault.empty()) call.wrapper = UnderStrace(row.fault);
    if (row.runner == Runner::kNobody) call.user = kNobody;
    if (row.runner == Runner::kOrdinaryUser) {
      OrdinaryUserMayWrite(root);
      call.user = OrdinaryUser();
    }
    RunResult r = RunNorkel(call);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.line + "\n");
  }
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
  EXPECT_EQ(r.err, "Directory: failing\n" + ThreeFailureLines(root.Join("failing"), "\n") +
                       "Directory: failing-too\n" +
                       ThreeFailureLines(root.Join("failing-too"), "\n"));
}

// Ctrl-C comes while strace holds the run in the middle of a CRC.
TEST(Quiet, CtrlCIsAPlainLine) {
  NEEDS(StraceMissing());
  for (bool several : {false, true}) {
    SCOPED_TRACE(several ? "norkel -q slow other" : "norkel -q");
    ScratchDir root;
    root.MakeDir("slow");
    root.MakeDir("other");
    MakeBigPayloadRun(root.Join("slow"));
    std::vector<std::string> args = {"-q"};
    if (several) args.insert(args.end(), {"slow", "other"});
    StoppedInPayload run({.dir = several ? root.path() : root.Join("slow"), .args = args},
                         root.Join("slow/BIG.DAT"));
    ASSERT_TRUE(run.WaitUntilStopped()) << run.Log();
    ASSERT_TRUE(run.SignalProgram(SIGINT));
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
