// Several directories in one run (norkel A B ...), end to end: each in turn
// with its own part of the console, its own lock and its own names, taken
// from the directory the run was started in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/held_lock.h"
#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/one_tic.h"
#include "support/traced_run.h"

namespace {

// A directory's part of the full console when it held T.TIC, put right.
std::string RewrittenPart(const std::string& shownName) {
  return "Directory: " + shownName + "\r\n" + StatusLine("T.TIC") + " -> A.ZIP\r" + kClosingLines;
}

std::string EmptyPart(const std::string& shownName) {
  return "Directory: " + shownName + "\r\n" + "No *.TIC files found.\r\n" + kClosingLines;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Directories, EachHasItsPartOfTheConsoleAfterOneBanner) {
  ScratchDir root;
  // The name is shown as its bytes' glyphs: 0x01 a smiling face, 0xE4 a sigma.
  const std::string odd = "d\x01\xE4";
  for (const std::string& sub : {std::string("full"), odd}) root.MakeDir(sub);
  PutOneWrongTic(root.Join("full"));
  RunResult r = RunNorkel({.dir = root.path(), .args = {"full", odd}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Count(r.err, kBannerTitle), 1u);
  EXPECT_EQ(ConsoleAfterBanner(r.err), RewrittenPart("full") + EmptyPart("d\u263A\u03A3"));
  EXPECT_EQ(ReadWholeFile(root.Join("full/T.TIC")), kNewTic);
}

TEST(Directories, WaitingLineFollowsTheHeader) {
  ScratchDir root;
  root.MakeDir("A");
  root.MakeDir("B");
  PutOneWrongTic(root.Join("A"));
  HeldLock lock(root.Join("B"));
  ASSERT_TRUE(lock.locked());
  StartedRun run({.dir = root.path(), .args = {"A", "B"}});
  const std::string expected = RewrittenPart("A") + "Directory: B\r\n" + HeldLock::WaitingLine();
  EXPECT_TRUE(run.WaitForConsole(expected)) << run.Console();
  EXPECT_EQ(ReadWholeFile(root.Join("A/T.TIC")), kNewTic) << "A is done before B is waited for";
  lock.Release();
  EXPECT_EQ(run.Finish().status, 0);
  EXPECT_EQ(run.Console(), expected + "No *.TIC files found.\r\n" + kClosingLines);
}

// Each directory's part of the console, in the order the run took them.
std::vector<std::string> Parts(const std::string& console) {
  std::vector<std::string> parts;
  for (std::size_t at = console.find("Directory: "); at != std::string::npos;) {
    std::size_t next = console.find("Directory: ", at + 1);
    parts.push_back(console.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  return parts;
}

TEST(Directories, EitherOrderGivesTheSameResults) {
  struct Result {
    RunResult run;
    std::string a, b;
  };
  auto runInOrder = [](const std::vector<std::string>& order) {
    ScratchDir root;
    for (const char* sub : {"A", "B"}) {
      root.MakeDir(sub);
      PutOneWrongTic(root.Join(sub));
    }
    // B's TIC file is kept for a missing data file; A's is put right.
    WriteWholeFile(root.Join("B/M.TIC"), "FILE GONE.ZIP\r\nCRC 1\r\n");
    Result r{RunNorkel({.dir = root.path(), .args = order}), "", ""};
    for (const std::string& part : Parts(ConsoleAfterBanner(r.run.err)))
      (part.compare(0, 12, "Directory: A") == 0 ? r.a : r.b) = part;
    r.a += ReadWholeFile(root.Join("A/T.TIC"));
    r.b += ReadWholeFile(root.Join("B/T.TIC")) + ReadWholeFile(root.Join("B/M.TIC"));
    return r;
  };
  Result ab = runInOrder({"A", "B"}), ba = runInOrder({"B", "A"});
  EXPECT_EQ(ab.run.status, 0);
  EXPECT_EQ(ba.run.status, ab.run.status);
  EXPECT_EQ(ab.a, RewrittenPart("A") + kNewTic);
  EXPECT_EQ(ba.a, ab.a);
  EXPECT_EQ(ba.b, ab.b);
  EXPECT_NE(ab.b.find(" -> GONE.ZIP (not found!)\r\n"), std::string::npos) << ab.b;
}

// Where the file system has no directory locks (flock fails with ENOLCK) the
// lock is taken on NORKEL.LCK; one planted as a directory cannot be locked.
TEST(Directories, OneThatCannotBeLockedEndsOnlyItself) {
  NEEDS(StraceMissing());
  for (bool lockedFirst : {true, false}) {
    SCOPED_TRACE(lockedFirst ? "the locked one first" : "the locked one last");
    ScratchDir locked, free, logs;
    PutOneWrongTic(locked.path());
    PutOneWrongTic(free.path());
    locked.MakeDir("NORKEL.LCK");
    std::vector<std::string> dirs = {locked.path(), free.path()};
    if (!lockedFirst) std::swap(dirs[0], dirs[1]);
    RunResult r = RunNorkel({.dir = logs.path(),
                             .args = {"--log=norkel.log", dirs[0], dirs[1]},
                             .wrapper = UnderStrace({"-e", "inject=flock:error=ENOLCK"})});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    const std::string lockedPart = "Directory: " + locked.path() + "\r\n\r" + kSquare +
                                   " Cannot lock this directory (error 005)\r\n" + kClosingLines;
    const std::string freePart = RewrittenPart(free.path());
    // A long TMPDIR makes the header lines longer than the screen's.
    EXPECT_EQ(ConsoleAfterBanner(r.err),
              Wrapped(lockedFirst ? lockedPart + freePart : freePart + lockedPart));
    EXPECT_EQ(locked.Read("T.TIC"), kOldTic);
    EXPECT_EQ(free.Read("T.TIC"), kNewTic);
    const std::string log = logs.Read("norkel.log");
    EXPECT_NE(log.find(" " + locked.path() + ": FAILED Cannot lock this directory (error 005)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" " + free.path() + "/T.TIC: FIXED A.ZIP CBF43926 (old 1)\n"),
              std::string::npos)
        << log;
  }
}

// A directory the run may enter but not list (mode 0711 for an ordinary
// user) is passed over as one that cannot be locked is: its message, its
// line, its code as the status, and the directories after it are done.
TEST(Directories, OneThatCannotBeListedEndsOnlyItself) {
  NEEDS(OrdinaryUserMissing());
  ScratchDir root;
  for (const char* sub : {"A", "B", "C"}) {
    root.MakeDir(sub);
    PutOneWrongTic(root.Join(sub));
  }
  OrdinaryUserMayWrite(root);
  ASSERT_EQ(chmod(root.Join("B").c_str(), 0311), 0);
  RunResult r =
      RunNorkel({.dir = root.path(), .args = {"--log=-", "A", "B", "C"}, .user = OrdinaryUser()});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out,
            "A/T.TIC: FIXED A.ZIP CBF43926 (old 1)\n"
            "B: FAILED Cannot read this directory (error 005)\n"
            "C/T.TIC: FIXED A.ZIP CBF43926 (old 1)\n");
  EXPECT_EQ(ConsoleAfterBanner(r.err), RewrittenPart("A") + "Directory: B\r\n\r" + kSquare +
                                           " Cannot read this directory (error 005)\r\n" +
                                           kClosingLines + RewrittenPart("C"));
  EXPECT_EQ(ReadWholeFile(root.Join("A/T.TIC")), kNewTic);
  EXPECT_EQ(ReadWholeFile(root.Join("C/T.TIC")), kNewTic);
  ASSERT_EQ(chmod(root.Join("B").c_str(), 0755), 0);
  EXPECT_EQ(ReadWholeFile(root.Join("B/T.TIC")), kOldTic);
  EXPECT_FALSE(root.Exists("B/NORKEL.TM!"));
}

TEST(Directories, RelativeNamesAreTakenFromTheStartDirectory) {
  ScratchDir start;
  for (const char* sub : {"a", "b", "a/b"}) {
    start.MakeDir(sub);
    PutOneWrongTic(start.Join(sub));
  }
  RunResult r = RunNorkel({.dir = start.path(), .args = {"a", "b"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadWholeFile(start.Join("a/T.TIC")), kNewTic);
  EXPECT_EQ(ReadWholeFile(start.Join("b/T.TIC")), kNewTic);
  EXPECT_EQ(ReadWholeFile(start.Join("a/b/T.TIC")), kOldTic) << "b is not taken from a";
}

// An ordinary user started in a directory that only root may search.
TEST(Directories, AbsoluteNamesWorkWhereTheStartCannotBeSearched) {
  NEEDS(UserMissing(kNobody));
  ScratchDir start, area;
  chmod(start.path().c_str(), 0700);
  for (const char* sub : {"A", "B"}) {
    area.MakeDir(sub);
    PutOneWrongTic(area.Join(sub));
  }
  OrdinaryUserMayWrite(area);
  RunResult r = RunNorkel(
      {.dir = start.path(), .args = {"-q", area.Join("A"), area.Join("B")}, .user = kNobody});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadWholeFile(area.Join("A/T.TIC")), kNewTic);
  EXPECT_EQ(ReadWholeFile(area.Join("B/T.TIC")), kNewTic);

  // A relative name is taken from the start, which the user may not search:
  // it is a directory that cannot be entered, and the others are done.
  start.MakeDir("C");
  PutOneWrongTic(start.Join("C"));
  PutOneWrongTic(area.Join("A"));
  RunResult relative =
      RunNorkel({.dir = start.path(), .args = {"-q", area.Join("A"), "C"}, .user = kNobody});
  EXPECT_EQ(relative.status, 5);
  EXPECT_EQ(relative.err, "Directory: C\nCannot read this directory (error 005)\n");
  EXPECT_EQ(ReadWholeFile(area.Join("A/T.TIC")), kNewTic);
  EXPECT_EQ(ReadWholeFile(start.Join("C/T.TIC")), kOldTic);
}

}  // namespace
