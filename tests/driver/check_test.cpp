// norkel --check, end to end: it reads and decides as a run does, writes a
// line for every TIC file to standard output and changes nothing, neither in
// a directory it could write nor on a read-only file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/held_lock.h"
#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/tiny_disk.h"
#include "support/traced_run.h"

namespace {

// What a file in the directory is, down to its times: the directory itself
// is "." (its times change with any entry made or taken away).
struct Entry {
  ino_t inode;
  off_t size;
  timespec mtime, ctime;
  bool operator==(const Entry& o) const {
    return inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

std::map<std::string, Entry> Snapshot(const ScratchDir& dir) {
  std::map<std::string, Entry> entries;
  std::vector<std::string> names = dir.List();
  names.push_back(".");
  for (const std::string& name : names) {
    struct stat st = {};
    EXPECT_EQ(lstat(dir.Join(name).c_str(), &st), 0) << name;
    entries[name] = {st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  return entries;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct CheckCase {
  const char* what;
  std::vector<std::string> tics;   // of those below
  std::vector<std::string> lines;  // sorted
  int status;
  std::string failure;  // F.TIC's message, without the square; "" for none
};

const std::map<std::string, std::string> kTics = {
    {"R.TIC", "FILE A.ZIP\r\nCRC CBF43926\r\n"},
    {"W.TIC", "FILE A.ZIP\r\nCRC 1\r\n"},
    {"M.TIC", "FILE GONE.ZIP\r\n"},
    {"F.TIC", "FILE SHUT.ZIP\r\n"},  // SHUT.ZIP is of mode 000
};

const CheckCase kCheckCases[] = {
    {"a TIC file to rewrite among right and missing ones",
     {"R.TIC", "W.TIC", "M.TIC"},
     {"M.TIC: MISSING GONE.ZIP", "R.TIC: OK", "W.TIC: WRONG A.ZIP CBF43926 (old 1)"},
     65,
     ""},
    {"only right and missing ones",
     {"R.TIC", "M.TIC"},
     {"M.TIC: MISSING GONE.ZIP", "R.TIC: OK"},
     0,
     ""},
    {"a failure and a TIC file to rewrite",
     {"F.TIC", "W.TIC"},
     {"F.TIC: FAILED Cannot read SHUT.ZIP (error 005)", "W.TIC: WRONG A.ZIP CBF43926 (old 1)"},
     5,
     "Cannot read SHUT.ZIP (error 005)"},
    {"no TIC file", {}, {}, 0, ""},
};

void Fill(const ScratchDir& dir, const CheckCase& c) {
  dir.Write("A.ZIP", "123456789");
  dir.Write("SHUT.ZIP", "123456789");
  chmod(dir.Join("SHUT.ZIP").c_str(), 0);
  for (const std::string& name : c.tics) dir.Write(name, kTics.at(name));
  OrdinaryUserMayWrite(dir);
}

// Checks the directory filled for c, on the full console and on a quiet one,
// as an ordinary user (to whom SHUT.ZIP is unreadable).
void ExpectCheckChangesNothing(const ScratchDir& dir, const CheckCase& c) {
  const std::map<std::string, Entry> before = Snapshot(dir);
  RunResult full = RunNorkel({.dir = dir.path(), .args = {"--check"}, .user = OrdinaryUser()});
  EXPECT_EQ(full.status, c.status);
  EXPECT_EQ(SortedLines(full.out), c.lines);
  if (c.tics.empty()) {
    EXPECT_EQ(ConsoleAfterBanner(full.err), "No *.TIC files found.\r\n" + kClosingLines);
  }
  EXPECT_EQ(full.err.find(kSquare) != std::string::npos, !c.failure.empty()) << full.err;
  if (!c.failure.empty()) {
    EXPECT_NE(full.err.find(kSquare + " " + c.failure + "\r\n"), std::string::npos) << full.err;
  }

  RunResult quiet =
      RunNorkel({.dir = dir.path(), .args = {"-q", "--check"}, .user = OrdinaryUser()});
  EXPECT_EQ(quiet.status, c.status);
  EXPECT_EQ(quiet.out, full.out);
  EXPECT_EQ(quiet.err, c.failure.empty() ? "" : "F.TIC: " + c.failure + "\n");

  EXPECT_TRUE(Snapshot(dir) == before) << "the directory changed";
  for (const std::string& name : c.tics) EXPECT_EQ(dir.Read(name), kTics.at(name)) << name;
}

TEST(Check, ChangesNothingInADirectoryItCouldWrite) {
  NEEDS(OrdinaryUserMissing());
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Fill(dir, c);
    ExpectCheckChangesNothing(dir, c);
  }
}

TEST(Check, WorksOnAReadOnlyFileSystem) {
  NEEDS(OrdinaryUserMissing());
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.what);
    TinyDisk disk(16);
    NEEDS(disk.Missing());
    Fill(disk.dir(), c);
    ASSERT_TRUE(disk.RemountReadOnly());
    ExpectCheckChangesNothing(disk.dir(), c);
  }
}

TEST(Check, WaitsForTheLockAsARunDoes) {
  ScratchDir dir;
  Fill(dir, kCheckCases[0]);
  HeldLock lock(dir.path());
  ASSERT_TRUE(lock.locked());
  StartedRun run({.dir = dir.path(), .args = {"--check"}});
  EXPECT_TRUE(run.WaitForConsole(kWaitingLine)) << run.Console();
  EXPECT_EQ(run.Out(), "") << "nothing is read before the lock is held";
  lock.Release();
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 65);
  EXPECT_EQ(SortedLines(r.out), kCheckCases[0].lines);
}

// Where flock fails with ENOLCK the lock is taken on NORKEL.LCK; a check
// goes on when that cannot be had either (a directory stands there), and
// makes no lock file where there is none, since it creates nothing.
TEST(Check, GoesOnWithoutALockWhereNoneCanBeHad) {
  NEEDS(StraceMissing());
  for (bool planted : {true, false}) {
    ScratchDir dir;
    Fill(dir, kCheckCases[0]);
    if (planted) {
      dir.MakeDir("NORKEL.LCK");
    }
    RunResult r = RunNorkel({.dir = dir.path(),
                             .args = {"-q", "--check"},
                             .wrapper = UnderStrace({"-e", "inject=flock:error=ENOLCK"})});
    EXPECT_EQ(r.status, 65) << planted;
    EXPECT_EQ(r.err, "") << planted;
    EXPECT_EQ(SortedLines(r.out), kCheckCases[0].lines) << planted;
    EXPECT_EQ(dir.Exists("NORKEL.LCK"), planted) << "no lock file made";
  }
}

}  // namespace
