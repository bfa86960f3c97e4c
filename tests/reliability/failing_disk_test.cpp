// Real runs of the binary on disks that refuse it (a read-only file system,
// one out of inodes, directories and files an ordinary user may not use), and
// reruns over TIC files that are already right, which must leave them alone.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/std_regex.h"
#include "support/tiny_disk.h"
#include "support/traced_run.h"

namespace {

const std::string kOldText = "FILE A.ZIP\r\nCRC 1\r\n";
const std::string kNewText = "FILE A.ZIP\r\nCRC CBF43926\r\n";

// Takes the inodes the files left free, so that no file can be created.
bool UseUpInodes(const ScratchDir& dir) {
  for (int i = 0; i < 64; ++i) {
    int fd = open(dir.Join("FILL" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return errno == ENOSPC;
    close(fd);
  }
  return false;
}

enum class Where { ReadOnlyTmpfs, TmpfsWithoutInodes, Directory };
// What a TIC file holds and shows: a wrong CRC that cannot be mended (the
// create of NORKEL.TM! refused), a TIC file that cannot be read, one mended,
// and one right already, which needs nothing written.
enum class Shown { CannotCreate, CannotRead, Rewritten, Right };

struct Failure {
  const char* name;
  Where where;
  bool asUser;           // run as uid/gid 65534, which owns the directory and its files
  mode_t dirMode;        // for Where::Directory
  bool firstUnreadable;  // the first TIC file taken has mode 0200
  int status;
  bool unlisted;        // the directory cannot be listed: no TIC file is taken
  Shown first, second;  // otherwise, what each TIC file shows, in the run's order
};

void PrintTo(const Failure& f, std::ostream* os) {
  *os << f.name;
}

// Only the TIC files whose text is to change need a file written.
const Failure kFailures[] = {
    {"ReadOnlyFileSystem", Where::ReadOnlyTmpfs, false, 0, false, 150, false, Shown::CannotCreate,
     Shown::Right},
    // ENOSPC from a create is a full disk too.
    {"NoFreeInodes", Where::TmpfsWithoutInodes, false, 0, false, 101, false, Shown::CannotCreate,
     Shown::Right},
    {"DirectoryNotWritable", Where::Directory, true, 0555, false, 5, false, Shown::CannotCreate,
     Shown::Right},
    {"DirectoryNotWritableAllRight", Where::Directory, true, 0555, false, 0, false, Shown::Right,
     Shown::Right},
    {"DirectoryNotReadable", Where::Directory, true, 0333, false, 5, true, {}, {}},
    {"TicNotReadable", Where::Directory, true, 0755, true, 5, false, Shown::CannotRead,
     Shown::Rewritten},
};

std::string TextFor(Shown shown) {
  return shown == Shown::Right ? kNewText : kOldText;
}

std::string TextAfter(Shown shown) {
  return shown == Shown::Rewritten || shown == Shown::Right ? kNewText : kOldText;
}

std::string ConsoleFor(Shown shown, const std::string& tic, int code) {
  char number[8];
  snprintf(number, sizeof number, "%03d", code);
  switch (shown) {
    case Shown::CannotCreate:
      return " -> A.ZIP\r\r" + kSquare + " Cannot create NORKEL.TM! (error " + number + ")\r\n";
    case Shown::CannotRead:
      return "\r" + kSquare + " Cannot read " + tic + " (error " + number + ")\r\n";
    case Shown::Rewritten:
    case Shown::Right:
      break;
  }
  return " -> A.ZIP\r";
}

class FailureRun : public testing::TestWithParam<Failure> {};

TEST_P(FailureRun, EachTicShowsItAndTheStatusKeepsItsCode) {
  const Failure& f = GetParam();
  if (f.asUser) {
    NEEDS(UserMissing(kNobody));
  }
  // The root directory, A.ZIP and the two TIC files take the four inodes;
  // UseUpInodes takes any that a kernel not counting the root leaves.
  std::unique_ptr<TinyDisk> disk;
  ScratchDir plain;
  if (f.where != Where::Directory) {
    disk = std::make_unique<TinyDisk>(16, f.where == Where::TmpfsWithoutInodes ? 4 : 0);
    NEEDS(disk->Missing());
  }
  const ScratchDir& dir = disk != nullptr ? disk->dir() : plain;
  dir.Write("A.ZIP", "123456789");
  dir.Write("A.TIC", "");
  dir.Write("B.TIC", "");
  std::vector<std::string> tics = InDirectoryOrder(dir, {"A.TIC", "B.TIC"});
  ASSERT_EQ(tics.size(), 2u);
  dir.Write(tics[0], TextFor(f.first));
  dir.Write(tics[1], TextFor(f.second));

  if (f.where == Where::ReadOnlyTmpfs) {
    ASSERT_TRUE(disk->RemountReadOnly());
  }
  if (f.where == Where::TmpfsWithoutInodes) {
    ASSERT_TRUE(UseUpInodes(dir)) << "the tmpfs still has inodes to give";
  }
  if (f.where == Where::Directory) {
    for (const std::string& n : dir.List()) {
      ASSERT_EQ(chown(dir.Join(n).c_str(), kNobody, kNobody), 0);
    }
    if (f.firstUnreadable) {
      ASSERT_EQ(chmod(dir.Join(tics[0]).c_str(), 0200), 0);
    }
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), f.dirMode), 0);
  }

  RunResult r =
      RunNorkel({.dir = dir.path(), .user = f.asUser ? kNobody : std::optional<unsigned>()});

  EXPECT_EQ(r.status, f.status);
  EXPECT_EQ(r.out, "");
  if (f.unlisted) {
    EXPECT_EQ(ConsoleAfterBanner(r.err),
              "\r" + kSquare + " Cannot read this directory (error 005)\r\n" + kClosingLines);
    EXPECT_EQ(dir.Read(tics[0]), kOldText);
    EXPECT_EQ(dir.Read(tics[1]), kOldText);
  } else {
    EXPECT_EQ(ConsoleAfterBanner(r.err),
              StatusLine(tics[0]) + ConsoleFor(f.first, tics[0], f.status) + StatusLine(tics[1]) +
                  ConsoleFor(f.second, tics[1], f.status) + kClosingLines);
    EXPECT_EQ(dir.Read(tics[0]), TextAfter(f.first));
    EXPECT_EQ(dir.Read(tics[1]), TextAfter(f.second));
  }
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

INSTANTIATE_TEST_SUITE_P(FailingDisk, FailureRun, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<Failure>& row) {
                           return std::string(row.param.name);
                         });

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TEST(Untouched, OnlyTicFilesWhoseTextChangesAreReplaced) {
  struct Tic {
    const char* name;
    std::string text;
    bool replaced;
  };
  const Tic tics[] = {
      {"RIGHT.TIC", kNewText, false},
      {"WRONG.TIC", kOldText, true},
      // Whatever their form, TIC files whose claims are true stay as they came.
      {"LF.TIC", "FILE A.ZIP\nCRC CBF43926\n", false},
      {"LASTLF.TIC", "FILE A.ZIP\r\nCRC CBF43926\n", false},
      {"CR.TIC", "FILE A.ZIP\rCRC CBF43926\r", false},
      {"NOEND.TIC", "FILE A.ZIP\r\nCRC CBF43926", false},
      {"EOF.TIC", kNewText + "\x1A", false},
      {"LOWER.TIC", "FILE A.ZIP\r\nCRC cbf43926\r\n", false},
      {"AFTEREOF.TIC", kNewText + "\x1A\x1A", true},
      {"TWICE.TIC", kNewText + "CRC CBF43926\r\n", true},
  };
  ScratchDir dir;
  dir.Write("A.ZIP", "123456789");
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  std::vector<struct stat> before;
  for (const Tic& t : tics) {
    dir.Write(t.name, t.text);
    ASSERT_EQ(utimensat(AT_FDCWD, dir.Join(t.name).c_str(), old, 0), 0);
    before.push_back(StatOf(dir.Join(t.name)));
  }
  RunResult r = RunNorkel({.dir = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find(kSquare), std::string::npos) << r.err;
  for (std::size_t i = 0; i < std::size(tics); ++i) {
    const Tic& t = tics[i];
    struct stat after = StatOf(dir.Join(t.name));
    if (t.replaced) {
      EXPECT_EQ(dir.Read(t.name), kNewText) << t.name;
      EXPECT_NE(after.st_ino, before[i].st_ino) << t.name;
      EXPECT_FALSE(SameTime(after.st_mtim, old[1])) << t.name;
    } else {
      EXPECT_EQ(dir.Read(t.name), t.text) << t.name;
      EXPECT_EQ(after.st_ino, before[i].st_ino) << t.name;
      EXPECT_TRUE(SameTime(after.st_mtim, old[1])) << t.name;
      EXPECT_TRUE(SameTime(after.st_ctim, before[i].st_ctim)) << t.name << " had its inode changed";
    }
  }
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

// The flushes and renames of one run, told apart by the path strace -y
// prints for each descriptor.
struct Calls {
  int renames = 0;
  int tempFlushes = 0;
  int directoryFlushes = 0;
  std::vector<std::string> otherFlushes;
  int status = -1;
};

Calls CallsOfARun(const ScratchDir& dir) {
  TracedRun run({.dir = dir.path()}, "fsync,fdatasync,rename,renameat,renameat2");
  Calls calls;
  calls.status = run.Finish().status;
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  const std::regex flush(R"(\b(fsync|fdatasync)\(\d+<([^>]*)>)");
  const std::regex rename(R"(\b(rename|renameat|renameat2)\()");
  std::istringstream lines(run.Log());
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, flush)) {
      if (m[2] == directory + "/NORKEL.TM!") {
        ++calls.tempFlushes;
      } else if (m[2] == directory) {
        ++calls.directoryFlushes;
      } else {
        calls.otherFlushes.push_back(line);
      }
    } else if (std::regex_search(line, rename)) {
      ++calls.renames;
    }
  }
  return calls;
}

TEST(Untouched, ARerunOverRightTicFilesFlushesAndRenamesNothing) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  dir.Write("A.ZIP", "123456789");
  const std::vector<std::string> names = {"T1.TIC", "T2.TIC", "T3.TIC", "T4.TIC", "T5.TIC"};
  for (const std::string& n : names) dir.Write(n, kOldText);

  Calls first = CallsOfARun(dir);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.renames, 5);
  EXPECT_EQ(first.tempFlushes, 5);
  EXPECT_EQ(first.directoryFlushes, 1) << "one directory flush for the whole run";
  EXPECT_EQ(first.otherFlushes, std::vector<std::string>{});
  for (const std::string& n : names) EXPECT_EQ(dir.Read(n), kNewText) << n;

  Calls rerun = CallsOfARun(dir);
  EXPECT_EQ(rerun.status, 0);
  EXPECT_EQ(rerun.renames, 0);
  EXPECT_EQ(rerun.tempFlushes, 0);
  EXPECT_EQ(rerun.directoryFlushes, 0);
  EXPECT_EQ(rerun.otherFlushes, std::vector<std::string>{});
}

}  // namespace
