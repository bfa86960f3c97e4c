// The log (norkel --log=FILE), end to end: its lines stamped with the local
// time and appended, whole under runs that share it, a log that cannot be
// opened or written or that another user planted, the log never read as a
// TIC or data file, and the line a run that stops early ends it with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/std_regex.h"
#include "support/tiny_disk.h"
#include "support/traced_run.h"

namespace {

const std::string kStampPattern = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A TIC file that a run rewrites, A.TIC, whose text must stay as it is when
// the run may not open its log.
const std::string kWrongTic = "FILE A.ZIP\r\nCRC 1\r\n";

void WriteWrongTic(ScratchDir& dir) {
  dir.Write("A.ZIP", "123456789");
  dir.Write("A.TIC", kWrongTic);
}

// The seconds since 1970 that a line's stamp names when read as UTC; -1 when
// the line does not begin with a stamp.
long long StampAsUtc(const std::string& line) {
  std::smatch m;
  static const std::regex stamp(R"(^(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) )");
  if (!std::regex_search(line, m, stamp)) return -1;
  struct tm t = {};
  t.tm_year = std::stoi(m[1]) - 1900;
  t.tm_mon = std::stoi(m[2]) - 1;
  t.tm_mday = std::stoi(m[3]);
  t.tm_hour = std::stoi(m[4]);
  t.tm_min = std::stoi(m[5]);
  t.tm_sec = std::stoi(m[6]);
  return static_cast<long long>(timegm(&t));
}

// Is the line stamped with a local time, offset seconds ahead of UTC, that
// lies between before and after? The clocks a process may read differ by a
// tick (time() is the coarse one), so a second either way is allowed.
void ExpectStampedBetween(const std::string& line, long offset, time_t before, time_t after) {
  const long long utc = StampAsUtc(line) - offset;
  EXPECT_GE(utc, static_cast<long long>(before) - 1) << line;
  EXPECT_LE(utc, static_cast<long long>(after) + 1) << line;
}

// A TIC file to rewrite, one kept for a missing data file and one already right.
void FillThreeVerdicts(const ScratchDir& dir) {
  dir.Write("A.ZIP", "123456789");
  dir.Write("W.TIC", "FILE A.ZIP\r\nCRC 1\r\n");
  dir.Write("M.TIC", "FILE GONE.ZIP\r\n");
  dir.Write("R.TIC", "FILE A.ZIP\r\nCRC CBF43926\r\n");
}

TEST(Log, LinesAreAppendedStampedWithTheLocalTime) {
  struct Zone {
    const char* tz;
    long offset;  // of the local time from UTC, in seconds
  };
  const Zone zones[] = {{"UTC0", 0}, {"<+0530>-5:30", 5 * 3600 + 30 * 60}, {"<-03>3", -3 * 3600}};
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.tz);
    ScratchDir dir, copy, logs;
    FillThreeVerdicts(dir);
    FillThreeVerdicts(copy);
    const std::string log = logs.Join("norkel.log");
    WriteWholeFile(log, "an earlier line\n");
    const time_t before = time(nullptr);
    RunResult r = RunNorkel(
        {.dir = dir.path(), .args = {"--log=" + log}, .environment = {std::string("TZ=") + z.tz}});
    const time_t after = time(nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines = Lines(ReadWholeFile(log));
    ASSERT_EQ(lines.size(), 3u) << ReadWholeFile(log);
    EXPECT_EQ(lines[0], "an earlier line");
    lines.erase(lines.begin());
    for (std::string& line : lines) {
      ExpectStampedBetween(line, z.offset, before, after);
      line.erase(0, 20);
    }
    // --log=- writes the same lines, without the time.
    RunResult plain = RunNorkel(
        {.dir = copy.path(), .args = {"--log=-"}, .environment = {std::string("TZ=") + z.tz}});
    EXPECT_EQ(plain.status, 0);
    std::vector<std::string> plainLines = Lines(plain.out);
    std::sort(lines.begin(), lines.end());
    std::sort(plainLines.begin(), plainLines.end());
    EXPECT_EQ(lines, plainLines);
    EXPECT_EQ(plainLines, (std::vector<std::string>{"M.TIC: MISSING GONE.ZIP",
                                                    "W.TIC: FIXED A.ZIP CBF43926 (old 1)"}));
  }
}

// Mode 0640, less what a stricter umask takes away.
TEST(Log, IsCreatedReadableByItsOwnerAndGroupAlone) {
  const struct { mode_t umask, mode; } cases[] = {{0, 0640}, {022, 0640}, {027, 0640}, {077, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask));
    ScratchDir dir, logs;
    FillThreeVerdicts(dir);
    RunResult r = RunNorkel({.dir = dir.path(),
                             .args = {"-q", "--log", logs.Join("new.log")},
                             .setup = {.umask = c.umask}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(StatOf(logs.Join("new.log")).st_mode & 07777, c.mode);
    EXPECT_EQ(Lines(logs.Read("new.log")).size(), 2u);
  }
}

// What another user may plant at the log's name in a folder all may write
// (sticky, as /tmp): a hard link to a file of root's or of the run's own, or
// a log of the other user's own. Each is refused before anything is done,
// even for a root run; a log that root owns is still an ordinary user's log.
TEST(Log, PlantedByAnotherUserIsRefused) {
  NEEDS(RootMissing("to plant files of other users"));
  NEEDS(UserMissing(kNobody));
  struct Plant {
    const char* what;
    bool hardLink;       // else the log itself, of mode 0666
    unsigned owner;      // of the file the name leads to
    bool asNobody;       // else as root
    const char* reason;  // nullptr: the log is taken
  };
  const Plant plants[] = {
      {"a hard link to a file only root reads", true, 0, false, "A file with other links"},
      {"a hard link to the run's user's own file", true, kNobody, true, "A file with other links"},
      {"another ordinary user's log", false, kNobody, false, "Owned by another user"},
      {"root's log, for an ordinary run", false, 0, true, nullptr},
  };
  const std::string kept = "kept\n";
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    ScratchDir dir, elsewhere;
    WriteWrongTic(dir);
    OrdinaryUserMayWrite(dir);
    dir.MakeDir("pub", 01777);
    const std::string log = dir.Join("pub/norkel.log");
    const std::string target = p.hardLink ? elsewhere.Join("file") : log;
    WriteWholeFile(target, kept);
    chmod(target.c_str(), p.hardLink ? 0600 : 0666);
    ASSERT_EQ(chown(target.c_str(), p.owner, p.owner), 0);
    if (p.hardLink) {
      ASSERT_EQ(link(target.c_str(), log.c_str()), 0);
    }
    const struct stat before = StatOf(target);
    RunResult r = RunNorkel({.dir = dir.path(),
                             .args = {"-q", "--log=" + log},
                             .user = p.asNobody ? OrdinaryUser() : std::nullopt});
    if (p.reason == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(dir.Read("A.TIC"), "FILE A.ZIP\r\nCRC CBF43926\r\n");
      EXPECT_EQ(Lines(ReadWholeFile(log)).size(), 2u);
      continue;
    }
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "norkel: " + log + ": " + p.reason + "\n");
    EXPECT_EQ(dir.Read("A.TIC"), kWrongTic);
    EXPECT_EQ(ReadWholeFile(target), kept);
    const struct stat after = StatOf(target);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

// The folders on the log's way are walked one at a time, and a symbolic link
// among them is followed only when no other user could have planted it: one
// of root's or of the run's own user's. Another user's link (their pub/ftn
// leading into a folder only root may write, say) is refused even for a root
// run, which may still keep its log in a folder that user owns.
TEST(Log, LinksOnItsWayAreFollowedOnlyWhenTheRunsUsersOrRoots) {
  NEEDS(RootMissing("to give links to other users"));
  NEEDS(UserMissing(kNobody));
  constexpr unsigned kAnotherUser = kNobody - 1;
  enum class Way { kRelativeLink, kAbsoluteLink, kLoop, kNoLink };
  struct Row {
    const char* what;
    Way way;
    unsigned linkOwner;
    bool asNobody;       // else as root
    const char* reason;  // nullptr: the log is made at the link's end
  };
  const char* foreign = "Another user's symbolic link on the way";
  const Row rows[] = {
      {"root's link, to a root run", Way::kRelativeLink, 0, false, nullptr},
      {"root's link, to an ordinary run", Way::kRelativeLink, 0, true, nullptr},
      {"the run's own user's link", Way::kRelativeLink, kNobody, true, nullptr},
      {"root's link to an absolute name", Way::kAbsoluteLink, 0, true, nullptr},
      {"an ordinary user's link, to a root run", Way::kRelativeLink, kNobody, false, foreign},
      {"another user's link, to an ordinary run", Way::kRelativeLink, kAnotherUser, true, foreign},
      {"another user's link to an absolute name", Way::kAbsoluteLink, kAnotherUser, true, foreign},
      {"a loop of links", Way::kLoop, 0, false, "Too many levels of symbolic links"},
      {"a root run's log in a folder an ordinary user owns", Way::kNoLink, 0, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    WriteWrongTic(dir);
    dir.MakeDir("logs");
    std::string way = "logs";
    if (row.way != Way::kNoLink) {
      way = "way";
      const std::string target = row.way == Way::kAbsoluteLink ? dir.Join("logs")
                                 : row.way == Way::kLoop       ? "loop"
                                                               : "logs";
      ASSERT_EQ(symlink(target.c_str(), dir.Join(way).c_str()), 0);
      if (row.way == Way::kLoop) {
        ASSERT_EQ(symlink("way", dir.Join("loop").c_str()), 0);
      }
    }
    // The run's user may write everything; the links are then given away.
    OrdinaryUserMayWrite(dir);
    for (const char* link : {"way", "loop"}) {
      if (dir.Exists(link)) {
        ASSERT_EQ(lchown(dir.Join(link).c_str(), row.linkOwner, row.linkOwner), 0);
      }
    }
    const std::string log = dir.Join(way + "/norkel.log");
    RunResult r = RunNorkel({.dir = dir.path(),
                             .args = {"-q", "--log=" + log},
                             .user = row.asNobody ? OrdinaryUser() : std::nullopt});
    if (row.reason == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(dir.Read("A.TIC"), "FILE A.ZIP\r\nCRC CBF43926\r\n");
      EXPECT_EQ(Lines(dir.Read("logs/norkel.log")).size(), 1u);
      continue;
    }
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "norkel: " + log + ": " + row.reason + "\n");
    EXPECT_EQ(dir.Read("A.TIC"), kWrongTic);
    EXPECT_FALSE(dir.Exists("logs/norkel.log"));
  }
}

// A log in the inbound, named as a TIC file or named by one: never read as
// either, whatever name leads to it, and every line reaches it.
TEST(Log, InTheInboundIsNeitherATicFileNorADataFile) {
  // As root, whose run may take a lease on any file, also as nobody.
  std::vector<std::optional<unsigned>> users = {std::nullopt};
  if (OrdinaryUser() && OrdinaryUserMissing().empty()) users.push_back(OrdinaryUser());
  for (const std::optional<unsigned>& user : users) {
    SCOPED_TRACE(user ? "an ordinary user's run" : "the tests' user's run");
    ScratchDir dir;
    dir.Write("A.ZIP", "123456789");
    dir.Write("A.TIC", "FILE A.ZIP\r\nCRC 1\r\n");
    dir.Write("B.TIC", "FILE norkel.tic\r\nCRC 1\r\n");
    dir.Write("C.TIC", "FILE NORKEL.TIC\r\n");
    dir.Write("D.TIC", "FILE LOG\r\n");
    // A line the run wrote before, which a rewrite would give a CRC line.
    const std::string earlier = "FILE A.ZIP\r\n";
    dir.Write("norkel.tic", earlier);
    ASSERT_EQ(symlink("norkel.tic", dir.Join("LOG").c_str()), 0);
    if (user) OrdinaryUserMayWrite(dir);
    RunResult r = RunNorkel({.dir = dir.path(), .args = {"--log=norkel.tic"}, .user = user});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Found: norkel.tic"), std::string::npos) << r.err;
    const std::string log = dir.Read("norkel.tic");
    ASSERT_EQ(log.substr(0, earlier.size()), earlier);
    std::vector<std::string> lines = Lines(log.substr(earlier.size()));
    for (std::string& line : lines) line.erase(0, 20);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"A.TIC: FIXED A.ZIP CBF43926 (old 1)",
                                               "B.TIC: MISSING norkel.tic",
                                               "C.TIC: MISSING NORKEL.TIC", "D.TIC: MISSING LOG"}));
  }
}

// Two runs in two directories, one log: each line is written whole, and each
// run's lines land after the other's. strace stops the run in A right after
// its first write to the log; the run in B is made meanwhile, and then A's
// goes on: a line written in pieces, or a write at A's own offset rather
// than at the log's end, would break or overwrite B's lines.
TEST(Log, RunsInTwoDirectoriesShareItInWholeLines) {
  NEEDS(StraceMissing());
  constexpr int kTics = 300, kFileLines = 12;
  ScratchDir root, logs;
  std::string tic;
  for (int i = 0; i < kFileLines; ++i) tic += "FILE PAYLOAD" + std::to_string(i) + ".ZIP\r\n";
  for (const char* sub : {"A", "B"}) {
    root.MakeDir(sub);
    for (int i = 0; i < kFileLines; ++i)
      WriteWholeFile(root.Join(sub) + "/PAYLOAD" + std::to_string(i) + ".ZIP", std::string(i, 'x'));
    for (int i = 0; i < kTics; ++i)
      WriteWholeFile(root.Join(sub) + "/T" + std::to_string(i) + ".TIC", tic);
  }
  std::string crcs;
  for (int i = 0; i < kFileLines; ++i)
    crcs +=
        (i == 0 ? " " : ", ") + std::string("PAYLOAD") + std::to_string(i) + R"(\.ZIP [0-9A-F]{8})";
  const std::regex grammar("^" + kStampPattern + R"(([AB])/(T\d+\.TIC): FIXED)" + crcs +
                           R"( \(old none\)$)");
  const std::string log = std::filesystem::canonical(logs.path()).string() + "/norkel.log";
  TracedRun a({.dir = root.path(), .args = {"-q", "--log=" + log, "A"}}, "write",
              {"write:signal=SIGSTOP:when=1"}, {log});
  ASSERT_TRUE(a.WaitForStops(1)) << a.Log();
  RunResult inB = RunNorkel({.dir = root.path(), .args = {"-q", "--log=" + log, "B"}});
  RunResult inA = a.Finish();
  ASSERT_EQ(inA.status, 0) << inA.err;
  ASSERT_EQ(inB.status, 0) << inB.err;

  std::map<std::string, int> seen;
  std::string runs;  // whose lines came, a letter for each stretch of them
  for (const std::string& line : Lines(ReadWholeFile(log))) {
    std::smatch m;
    if (!std::regex_match(line, m, grammar)) {
      ADD_FAILURE() << "not a whole line: " << line;
      continue;
    }
    ++seen[m[1].str() + "/" + m[2].str()];
    if (runs.empty() || runs.back() != m[1].str()[0]) runs += m[1].str();
  }
  EXPECT_EQ(seen.size(), 2u * kTics);
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(runs, "ABA") << "A's first line, all of B's, then the rest of A's";
}

enum class LogAt {
  kDirectory,
  kLinkToALog,
  kDanglingLink,
  kFifo,
  kFifoWithAReader,
  kDevice,
  kShutDirectory,
  kReadOnlyLog,
};

// Each as an ordinary user, to whom a directory of mode 0555 is shut. A log
// missing its directory (3) is in the command line's table.
TEST(Log, ThatCannotBeOpenedEndsTheRunBeforeItBegins) {
  NEEDS(OrdinaryUserMissing());
  struct OpenFailure {
    const char* what;
    LogAt at;
    const char* reason;  // the system's; each is access denied (5)
  };
  const OpenFailure failures[] = {
      {"a directory", LogAt::kDirectory, "Is a directory"},
      {"a symbolic link to a log", LogAt::kLinkToALog, "Not a regular file: a symbolic link"},
      {"a dangling symbolic link", LogAt::kDanglingLink, "Not a regular file: a symbolic link"},
      {"a FIFO nobody reads", LogAt::kFifo, "No such device or address"},
      {"a FIFO with a reader", LogAt::kFifoWithAReader, "Not a regular file"},
      {"a device", LogAt::kDevice, "Not a regular file"},
      {"in a directory the user may not write", LogAt::kShutDirectory, "Permission denied"},
      {"a log the user may not write", LogAt::kReadOnlyLog, "Permission denied"},
  };
  for (const OpenFailure& f : failures) {
    SCOPED_TRACE(f.what);
    ScratchDir dir;
    WriteWrongTic(dir);
    dir.MakeDir("logs");
    std::string log = dir.Join("logs/norkel.log");
    std::string kept;  // a file the run must leave as it is
    int reader = -1;
    switch (f.at) {
      case LogAt::kDirectory:
        MakeDirectory(log);
        break;
      case LogAt::kLinkToALog:
        kept = "logs/real.log";
        dir.Write(kept, "kept\n");
        symlink("real.log", log.c_str());
        break;
      case LogAt::kDanglingLink:
        symlink("nowhere.log", log.c_str());
        break;
      case LogAt::kFifo:
        mkfifo(log.c_str(), 0666);
        chmod(log.c_str(), 0666);
        break;
      case LogAt::kFifoWithAReader:
        mkfifo(log.c_str(), 0666);
        chmod(log.c_str(), 0666);
        reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        break;
      case LogAt::kDevice:
        log = "/dev/null";
        break;
      case LogAt::kShutDirectory:
        break;
      case LogAt::kReadOnlyLog:
        kept = "logs/norkel.log";
        dir.Write(kept, "kept\n");
        chmod(log.c_str(), 0444);
        break;
    }
    OrdinaryUserMayWrite(dir);
    if (f.at == LogAt::kShutDirectory) chmod(dir.Join("logs").c_str(), 0555);

    RunResult r = RunNorkel({.dir = dir.path(), .args = {"--log=" + log}, .user = OrdinaryUser()});
    if (reader >= 0) close(reader);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "norkel: " + log + ": " + f.reason + "\n");
    EXPECT_EQ(dir.Read("A.TIC"), kWrongTic);
    EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
    if (!kept.empty()) {
      EXPECT_EQ(dir.Read(kept), "kept\n");
    }
    EXPECT_FALSE(dir.Exists("logs/nowhere.log"));
  }
}

// A log on a disk that is full: each TIC file is still put right, the
// failure is shown once and is the run's status.
TEST(Log, OnAFullDiskIsShownOnceAndTheRunGoesOn) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-q" : "full console");
    TinyDisk disk(1);
    NEEDS(disk.Missing());
    disk.dir().Write("FILLER", std::string(4096, 'f'));
    ScratchDir dir;
    const std::string tic = "FILE A.ZIP\r\nCRC 1\r\n";
    dir.Write("A.ZIP", "123456789");
    for (const char* name : {"A.TIC", "B.TIC", "C.TIC"}) dir.Write(name, tic);
    std::vector<std::string> args = {"--log=" + disk.dir().Join("norkel.log")};
    if (quiet) args.push_back("-q");
    RunResult r = RunNorkel({.dir = dir.path(), .args = args});
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "");
    for (const char* name : {"A.TIC", "B.TIC", "C.TIC"})
      EXPECT_EQ(dir.Read(name), "FILE A.ZIP\r\nCRC CBF43926\r\n") << name;
    const std::string message = "Cannot write the log (error 101)";
    if (quiet) {
      EXPECT_EQ(r.err, message + "\n");
    } else {
      const std::string shown = kSquare + " " + message + "\r\n";
      std::size_t first = r.err.find(shown);
      EXPECT_NE(first, std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(shown, first + 1), std::string::npos) << r.err;
    }
  }
}

// A line that the disk takes only a part of is cut back: the log ends with
// the last whole line, and the next line that fits begins a line of its own.
TEST(Log, PartOfALineOnAFullDiskIsCutBack) {
  TinyDisk disk(1);
  NEEDS(disk.Missing());
  ScratchDir dir;
  FillThreeVerdicts(dir);
  // 6 bytes are left of the disk's one page: a part of every line fits.
  const std::string earlier = std::string(4089, 'e') + "\n";
  const std::string log = disk.dir().Join("norkel.log");
  WriteWholeFile(log, earlier);
  RunResult r = RunNorkel({.dir = dir.path(), .args = {"-q", "--log=" + log}});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "Cannot write the log (error 101)\n");
  EXPECT_EQ(ReadWholeFile(log), earlier);
  EXPECT_EQ(dir.Read("W.TIC"), "FILE A.ZIP\r\nCRC CBF43926\r\n");
}

// A full disk while NORKEL.TM! is written fails that TIC file alone: its
// line says so, and the next one is still done.
TEST(Log, FullDiskFailsOneTicFileAndTheRunGoesOn) {
  TinyDisk disk(3 + 1 + 1);
  NEEDS(disk.Missing());
  std::vector<std::string> tics = TwoTics(disk.dir());
  ScratchDir logs;
  RunResult r = RunNorkel({.dir = logs.path(), .args = {"--log=norkel.log", disk.dir().path()}});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> lines = Lines(logs.Read("norkel.log"));
  ASSERT_EQ(lines.size(), 2u) << logs.Read("norkel.log");
  const std::string path = disk.dir().path() + "/";
  EXPECT_EQ(lines[0].substr(20), path + tics[0] + ": FAILED Cannot write NORKEL.TM! (error 101)");
  EXPECT_EQ(lines[1].substr(20), path + tics[1] + ": FIXED (old 1)");
}

// A directory that cannot be entered when its turn comes (its permissions
// changed since the run checked it) stops the run, and the stop line is that
// directory's, not the one before it. Where report lines go to standard
// output the stop line is the last one there and carries the fatal report,
// which is not written again; to a reader that went away it is written to
// none, and the status says so.
TEST(Log, StopWhileEnteringTheNextDirectoryIsThatDirectorys) {
  NEEDS(StraceMissing());
  enum class Target { kLog, kStandardOutput, kGoneReader };
  struct Row {
    const char* option;
    Target target;
  };
  const Row rows[] = {
      {"--log=norkel.log", Target::kLog},   {"--log=-", Target::kStandardOutput},
      {"--check", Target::kStandardOutput}, {"--log=-", Target::kGoneReader},
      {"--check", Target::kGoneReader},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.option) +
                 (row.target == Target::kGoneReader ? " to a closed pipe" : ""));
    ScratchDir root;
    root.MakeDir("A");
    root.MakeDir("B");
    RunResult r = RunNorkel({.dir = root.path(),
                             .args = {row.option, "A", "B"},
                             .wrapper = UnderStrace({"-e", "inject=fchdir:error=EACCES:when=2"}),
                             .setup = {.outputReaderGone = row.target == Target::kGoneReader}});
    if (row.target == Target::kGoneReader) {
      EXPECT_EQ(r.status, 141);
      EXPECT_EQ(r.out, "");
    } else if (row.target == Target::kStandardOutput) {
      EXPECT_EQ(r.status, 5);
      const std::string prefix = "B: STOPPED ";
      ASSERT_GT(r.out.size(), prefix.size() + 1) << r.out;
      EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
      EXPECT_EQ(r.out.back(), '\n');
      const std::string reason = r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1);
      EXPECT_TRUE(IsFatalReport(reason + "\r\n", 5)) << r.out;
    } else {
      EXPECT_EQ(r.status, 5);
      ASSERT_TRUE(IsFatalReport(r.out, 5)) << r.out;
      std::vector<std::string> lines = Lines(root.Read("norkel.log"));
      ASSERT_EQ(lines.size(), 1u) << root.Read("norkel.log");
      EXPECT_EQ(lines[0].substr(20), "B: STOPPED " + r.out.substr(0, r.out.size() - 2));
    }
  }
}

// Standard output whose reader went away (norkel --check | (exec 0<&-; ...)):
// the run stops at its first report line, as for SIGTERM, once the
// replacement that line is for is done, shows nothing more, and exits with
// 141 whatever failed before.
TEST(Log, ReaderThatWentAwayStopsTheRun) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    bool blockedTemp;  // a directory stands at NORKEL.TM!: each TIC file fails
    // The console (after the banner, on the full one) for the first TIC file.
    std::function<std::string(const std::string& first)> console;
    bool firstFixed;
  };
  const auto nothing = [](const std::string&) { return std::string(); };
  const Row rows[] = {
      {"a check", {"-q", "--check"}, false, nothing, false},
      {"a run", {"-q", "--log=-"}, false, nothing, true},
      {"a run whose TIC file failed",
       {"-q", "--log=-"},
       true,
       [](const std::string& first) { return first + ": Cannot create NORKEL.TM! (error 005)\n"; },
       false},
      {"a run on the full console",
       {"--log=-"},
       false,
       [](const std::string& first) { return StatusLine(first) + " -> A.ZIP\r"; },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const std::string old = "FILE A.ZIP\r\nCRC 1\r\n";
    dir.Write("A.ZIP", "123456789");
    for (const char* name : {"T1.TIC", "T2.TIC"}) dir.Write(name, old);
    if (row.blockedTemp) dir.MakeDir("NORKEL.TM!");
    const std::vector<std::string> order = InDirectoryOrder(dir, {"T1.TIC", "T2.TIC"});
    RunResult r =
        RunNorkel({.dir = dir.path(), .args = row.args, .setup = {.outputReaderGone = true}});
    EXPECT_EQ(r.status, 141);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(row.args[0] == "-q" ? r.err : ConsoleAfterBanner(r.err), row.console(order[0]));
    EXPECT_EQ(dir.Read(order[0]), row.firstFixed ? "FILE A.ZIP\r\nCRC CBF43926\r\n" : old);
    EXPECT_EQ(dir.Read(order[1]), old) << "the run stopped";
  }
}

// Ctrl-C and a termination signal end the whole run: the directory being
// worked in gets the last line, and no later directory is begun. The time
// zone is an odd one, since a termination signal's line is stamped from the
// signal's handler.
TEST(Log, InterruptedRunEndsWithAStopLine) {
  NEEDS(StraceMissing());
  struct Stop {
    int signal;
    bool several;  // norkel A B from their parent, else norkel in A
  };
  const Stop stops[] = {{SIGINT, false}, {SIGINT, true}, {SIGTERM, false}, {SIGTERM, true}};
  const long offset = 5 * 3600 + 30 * 60;
  for (const Stop& s : stops) {
    SCOPED_TRACE(std::string(strsignal(s.signal)) + (s.several ? " in norkel A B" : " in norkel"));
    ScratchDir root, logs;
    root.MakeDir("A");
    root.MakeDir("B");
    const std::string a = root.Join("A"), b = root.Join("B");
    MakeBigPayloadRun(a);
    WriteWholeFile(b + "/T.TIC", "CRC 1\r\n");
    NorkelCall call = {.dir = s.several ? root.path() : a,
                       .args = {"--log=" + logs.Join("norkel.log")},
                       .environment = {"TZ=<+0530>-5:30"}};
    if (s.several) call.args.insert(call.args.end(), {"A", "B"});
    const time_t before = time(nullptr);
    // The signal comes while strace holds the run in the middle of A's CRC.
    StoppedInPayload run(call, a + "/BIG.DAT");
    ASSERT_TRUE(run.WaitUntilStopped()) << run.Log();
    ASSERT_TRUE(run.SignalProgram(s.signal));
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 255);
    const time_t after = time(nullptr);
    std::vector<std::string> lines = Lines(logs.Read("norkel.log"));
    ASSERT_FALSE(lines.empty());
    ExpectStampedBetween(lines.back(), offset, before, after);
    EXPECT_EQ(lines.back().substr(20),
              std::string(s.several ? "A" : ".") + ": STOPPED interrupted");
    EXPECT_EQ(ReadWholeFile(b + "/T.TIC"), "CRC 1\r\n");
    EXPECT_EQ(r.err.find("Directory: B"), std::string::npos);
  }
}

}  // namespace
