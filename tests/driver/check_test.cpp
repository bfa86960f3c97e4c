// norkel --check, end to end: it reads and decides as a run does, writes a
// line for every TIC file to standard output and changes nothing, neither in
// a directory it could write nor on a read-only file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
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

// On a file system that records every read's access time, a check, and a
// rerun over an inbound already right, leave the access times of the TIC and
// data files as they were (root may read any file so, as its owner may).
TEST(Check, LeavesTheAccessTimesOfWhatItReads) {
  NEEDS(RootMissing("to mount a tmpfs that keeps strict access times"));
  TinyDisk disk(16, 0, MS_STRICTATIME);
  NEEDS(disk.Missing());
  const ScratchDir& dir = disk.dir();
  dir.Write("A.ZIP", "123456789");
  dir.Write("R.TIC", kTics.at("R.TIC"));
  dir.Write("W.TIC", kTics.at("W.TIC"));
  const timespec past[2] = {{1000000000, 0}, {UTIME_OMIT, 0}};
  auto setPast = [&dir, &past] {
    for (const char* name : {"A.ZIP", "R.TIC", "W.TIC"})
      ASSERT_EQ(utimensat(AT_FDCWD, dir.Join(name).c_str(), past, 0), 0) << name;
  };
  auto expectPast = [&dir, &past](const char* after) {
    for (const char* name : {"A.ZIP", "R.TIC", "W.TIC"})
      EXPECT_EQ(StatOf(dir.Join(name)).st_atim.tv_sec, past[0].tv_sec) << after << ": " << name;
  };
  setPast();
  EXPECT_EQ(RunNorkel({.dir = dir.path(), .args = {"-q", "--check"}}).status, 65);
  expectPast("a check");
  EXPECT_EQ(RunNorkel({.dir = dir.path(), .args = {"-q"}}).status, 0);
  setPast();
  EXPECT_EQ(RunNorkel({.dir = dir.path(), .args = {"-q"}}).status, 0);
  expectPast("a rerun");
}

TEST(Check, WaitsForTheLockAsARunDoes) {
  ScratchDir dir;
  Fill(dir, kCheckCases[0]);
  HeldLock lock(dir.path());
  ASSERT_TRUE(lock.locked());
  StartedRun run({.dir = dir.path(), .args = {"--check"}});
  EXPECT_TRUE(run.WaitForConsole(HeldLock::WaitingLine())) << run.Console();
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

// A TIC file that another program has open for writing when the check comes
// to it gets BUSY, as a run would leave it for the next one; it does not
// count for 65, and the writer is not held up.
TEST(Check, ATicFileOpenForWritingIsBusy) {
  ScratchDir dir;
  dir.Write("A.ZIP", "123456789");
  dir.Write("T.TIC", "File A.ZIP\r\nCrc 1\r\n");
  const int writer = open(dir.Join("T.TIC").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  RunResult r = RunNorkel({.dir = dir.path(), .args = {"--check"}});
  EXPECT_EQ(write(writer, "Desc d\r\n", 8), 8);
  close(writer);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "T.TIC: BUSY\n");
  EXPECT_EQ(dir.Read("T.TIC"), "File A.ZIP\r\nCrc 1\r\nDesc d\r\n");
}

}  // namespace
