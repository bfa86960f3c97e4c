// A TIC file that someone is writing, or changes, or takes away while a run
// rewrites it is left as that someone made it: the run holds the file open
// through its rewrite, under a read lease where it may take one (and gives
// the lease up at once to a writer), and replaces it only if it is still the
// file it read, unchanged. A name that is no longer a TIC file when its turn
// comes is passed over.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/poll.h"
#include "support/traced_run.h"

namespace {

// What a tosser writes first, and what it writes after; the TIC file's text
// when a run rewrites the first part alone.
const std::string kFirstPart = "Area X\r\nFile A.ZIP\r\nCrc 0\r\n";
const std::string kLaterPart = "Desc the rest\r\nPw secret\r\nPath 2:280/464\r\n";
const std::string kRewritten = "Area X\r\nFile A.ZIP\r\nCRC CBF43926\r\n";

// A.ZIP and A.TIC holding the first part, in a directory the run's user may
// write. Run as uid 65534, the run owns the TIC file only when ownsTic;
// otherwise it is root's.
void FillInbound(const ScratchDir& dir, bool asNobody, bool ownsTic) {
  dir.Write("A.ZIP", "123456789");
  dir.Write("A.TIC", kFirstPart);
  chmod(dir.Join("A.TIC").c_str(), 0644);
  if (!asNobody) return;
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  if (ownsTic) {
    ASSERT_EQ(chown(dir.Join("A.TIC").c_str(), kNobody, kNobody), 0);
  }
}

ino_t InodeOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A run that took A.TIC through to its end and left it alone, silently.
void ExpectLeftAlone(const ScratchDir& dir, const RunResult& r, const std::string& console,
                     const std::string& what) {
  EXPECT_EQ(r.status, 0) << what;
  EXPECT_EQ(r.out, "") << what;
  EXPECT_EQ(ConsoleAfterBanner(r.err), StatusLine("A.TIC") + console + kClosingLines) << what;
  EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << what;
}

// The tosser has written the first part and still holds the file open for
// writing: the run takes no lease on it and so leaves it, and what the tosser
// writes after the run lands in the file.
TEST(Races, TicOpenForWritingAtItsTurnIsLeftForTheNextRun) {
  for (bool asNobody : {false, true}) {
    const std::string what =
        asNobody ? "run as uid 65534, the TIC file's owner" : "run as the test's user";
    if (asNobody && SkipRow(what, UserMissing(kNobody))) continue;
    ScratchDir dir;
    FillInbound(dir, asNobody, true);
    const ino_t inode = InodeOf(dir.Join("A.TIC"));
    int writer = open(dir.Join("A.TIC").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    RunResult r =
        RunNorkel({.dir = dir.path(), .user = asNobody ? kNobody : std::optional<unsigned>()});
    EXPECT_EQ(write(writer, kLaterPart.data(), kLaterPart.size()),
              static_cast<ssize_t>(kLaterPart.size()));
    close(writer);
    ExpectLeftAlone(dir, r, "", what);
    EXPECT_EQ(dir.Read("A.TIC"), kFirstPart + kLaterPart) << what;
    EXPECT_EQ(InodeOf(dir.Join("A.TIC")), inode) << what;
  }
}

enum class Change { kWrittenAgainInPlace, kRemovedAndWrittenAnew, kReadOnlyTakenAway };

struct RaceRow {
  const char* what;
  Change change;
  bool asNobody;  // the run is made as uid 65534 (which then owns the directory)
  bool ownsTic;   // ... and the TIC file; root and the owner get a lease on it
};

// While the run stands between the flush of NORKEL.TM! and its checks, the TIC
// file is changed: the run notices and lets the change stand.
TEST(Races, TicChangedAfterTheFlushIsLeftAsChanged) {
  NEEDS(StraceMissing());
  const RaceRow rows[] = {
      {"truncated and written again in place", Change::kWrittenAgainInPlace, false, true},
      {"truncated and written again in place, run as uid 65534 owning it",
       Change::kWrittenAgainInPlace, true, true},
      // Not the file's owner: no lease, the stamp's checks alone see the change.
      {"truncated and written again in place, run as uid 65534 not owning it",
       Change::kWrittenAgainInPlace, true, false},
      {"removed and a new TIC file written", Change::kRemovedAndWrittenAnew, false, true},
      {"a read-only TIC file taken away", Change::kReadOnlyTakenAway, false, true},
  };
  const std::string writtenAgain = "Area X\r\nFile A.ZIP\r\nDesc written again\r\n";
  for (const RaceRow& row : rows) {
    if (row.asNobody && SkipRow(row.what, UserMissing(kNobody))) continue;
    ScratchDir dir;
    FillInbound(dir, row.asNobody, row.ownsTic);
    if (row.change == Change::kReadOnlyTakenAway) chmod(dir.Join("A.TIC").c_str(), 0444);
    const std::string tic = dir.Join("A.TIC");
    PausedRun run({.dir = dir.path(), .user = row.asNobody ? kNobody : std::optional<unsigned>()});
    ASSERT_TRUE(run.WaitUntilPaused()) << row.what;
    EXPECT_TRUE(run.PausedAtTheTempFlush()) << row.what;
    EXPECT_EQ(dir.Read("NORKEL.TM!"), kRewritten) << row.what << ": only the checks are left";

    std::thread waitingWriter;
    if (row.change == Change::kWrittenAgainInPlace) {
      // A writer that may not wait finds the lease and starts its break; one
      // that waits gets the file once the run lets go of it.
      int fd = open(tic.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
      const bool leased = !row.asNobody || row.ownsTic;
      EXPECT_EQ(fd < 0 && errno == EWOULDBLOCK, leased) << row.what;
      auto writeAgain = [&writtenAgain](int out) {
        EXPECT_EQ(write(out, writtenAgain.data(), writtenAgain.size()),
                  static_cast<ssize_t>(writtenAgain.size()));
        close(out);
      };
      if (fd >= 0) {
        writeAgain(fd);
      } else {
        waitingWriter = std::thread(
            [writeAgain, tic] { writeAgain(open(tic.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)); });
      }
    } else {
      EXPECT_EQ(unlink(tic.c_str()), 0) << row.what;
      if (row.change == Change::kRemovedAndWrittenAnew) dir.Write("A.TIC", writtenAgain);
    }
    // The file now at the name, which a rename over it would change.
    const ino_t changed = dir.Exists("A.TIC") ? InodeOf(tic) : 0;
    RunResult r = run.Finish();
    if (waitingWriter.joinable()) waitingWriter.join();

    ExpectLeftAlone(dir, r, " -> A.ZIP\r", row.what);
    if (row.change == Change::kReadOnlyTakenAway) {
      EXPECT_FALSE(dir.Exists("A.TIC")) << row.what << ": it does not come back";
    } else {
      EXPECT_EQ(dir.Read("A.TIC"), writtenAgain) << row.what;
      EXPECT_EQ(InodeOf(tic), changed) << row.what << ": nothing was renamed over it";
    }
  }
}

// While the run stands after the flush of the first TIC file, the second is
// replaced by something that is no TIC file: it is passed over without a
// word, in the log too, and left as it stands. (A link put there:
// hostile_test.cpp.)
TEST(Races, TicReplacedAfterTheListingByNoFileIsPassedOver) {
  NEEDS(StraceMissing());
  const struct {
    const char* what;
    void (*put)(const std::string& at);
  } rows[] = {
      {"a FIFO", [](const std::string& at) { EXPECT_EQ(mkfifo(at.c_str(), 0644), 0); }},
      {"a Unix socket", [](const std::string& at) { MakeSocket(at); }},
  };
  for (const auto& row : rows) {
    ScratchDir dir;
    dir.Write("A.ZIP", "123456789");
    dir.Write("A.TIC", kFirstPart);
    dir.Write("B.TIC", kFirstPart);
    const std::vector<std::string> order = InDirectoryOrder(dir, {"A.TIC", "B.TIC"});
    PausedRun run({.dir = dir.path(), .args = {"--log=-"}});
    ASSERT_TRUE(run.WaitUntilPaused()) << row.what;
    EXPECT_TRUE(run.PausedAtTheTempFlush()) << row.what;
    EXPECT_EQ(unlink(dir.Join(order[1]).c_str()), 0) << row.what;
    row.put(dir.Join(order[1]));
    RunResult r = run.Finish();

    EXPECT_EQ(r.status, 0) << row.what;
    EXPECT_EQ(r.out, order[0] + ": FIXED A.ZIP CBF43926 (old 0)\n") << row.what;
    EXPECT_EQ(ConsoleAfterBanner(r.err),
              StatusLine(order[0]) + " -> A.ZIP\r" + StatusLine(order[1]) + kClosingLines)
        << row.what;
    EXPECT_EQ(dir.Read(order[0]), kRewritten) << row.what;
    EXPECT_FALSE(S_ISREG(StatOf(dir.Join(order[1])).st_mode)) << row.what;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << row.what;
  }
}

// How long the kernel lets a lease's holder take before it breaks the lease by
// force (fs.lease-break-time), in seconds; 0 when it cannot be read.
int LeaseBreakSeconds() {
  std::ifstream in("/proc/sys/fs/lease-break-time");
  int seconds = 0;
  in >> seconds;
  return seconds;
}

// Whether a lease on the file is being broken (/proc/locks says BREAKING):
// a writer's open waits for its holder.
bool LeaseBreaking(const std::string& path) {
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" LEASE ") != std::string::npos && line.find(" BREAKING ") != std::string::npos &&
        line.find(id) != std::string::npos)
      return true;
  }
  return false;
}

// A tosser opens the TIC file for writing while the run works on its payload:
// the run gives its lease up at once, so the open returns while the run
// still works, and the tosser's text stays. strace, watching the payload and
// the TIC file, stops the run twice: right after the payload's open (its
// read-ahead advice, for a payload above 256 KiB), and when it lets go of
// the payload after its CRC, where it stands while the test waits for the
// writer. The run goes on only once the writer waits in its open, so that
// the open comes before the run's last look at the TIC file however the
// threads are scheduled. Without the answer the writer would wait until the
// run let go of the TIC file, or until the kernel broke the lease by force:
// by the second stop the log shows the run's own release of the lease.
TEST(Races, AWriterOfTheTicFileIsLetInAtOnce) {
  NEEDS(StraceMissing());
  NEEDS(LeaseBreakSeconds() >= 2 ? "" : "the kernel breaks leases by force within a second here");
  ScratchDir dir;
  dir.Write("A.ZIP", "");
  ASSERT_EQ(truncate(dir.Join("A.ZIP").c_str(), 1 << 20), 0);
  dir.Write("A.TIC", kFirstPart);
  const std::string tic = std::filesystem::canonical(dir.Join("A.TIC")).string();
  TracedRun run({.dir = dir.path()}, "fadvise64,close,fcntl",
                {"fadvise64:signal=SIGSTOP:when=1", "close:signal=SIGSTOP:when=1"},
                {std::filesystem::canonical(dir.Join("A.ZIP")).string(), tic});
  ASSERT_TRUE(run.WaitForStops(1)) << run.Log();

  const std::string tossers = "Area X\r\nFile A.ZIP\r\nDesc the tosser's own\r\n";
  std::atomic<bool> opened = false;
  std::thread writer([&] {
    int fd = open(tic.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    opened = true;
    EXPECT_EQ(write(fd, tossers.data(), tossers.size()), static_cast<ssize_t>(tossers.size()));
    close(fd);
  });
  EXPECT_TRUE(PollUntil([&] { return LeaseBreaking(tic); }, [&] { return opened.load(); }))
      << "the writer's open broke no lease";
  run.run().Signal(SIGCONT);
  ASSERT_TRUE(run.WaitForStops(2)) << "the run stands before its end: " << run.Log();
  EXPECT_EQ(CountCalls(run.Log(), {"fcntl"}, {"<" + tic + ">", "F_SETLEASE, F_UNLCK"}), 1)
      << "the run did not give its lease up:\n"
      << run.Log();
  EXPECT_TRUE(PollUntil([&] { return opened.load(); })) << "the writer still waits";
  RunResult r = run.Finish();
  writer.join();

  ExpectLeftAlone(dir, r, " -> A.ZIP\r", "a writer let in");
  EXPECT_EQ(dir.Read("A.TIC"), tossers);
}

// Someone puts another file at NORKEL.TM! while the run stands after its
// flush: that file is never renamed over the TIC file, and stays where it
// was put; the TIC file keeps its text, and the run says so.
TEST(Races, NorkelTmReplacedBeforeTheRenameIsNeverRenamed) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  FillInbound(dir, false, true);
  PausedRun run({.dir = dir.path()});
  ASSERT_TRUE(run.WaitUntilPaused());
  ASSERT_TRUE(run.PausedAtTheTempFlush());
  const std::string planted = "Area EVIL\r\n";
  dir.Write("E.TMP", planted);
  ASSERT_EQ(rename(dir.Join("E.TMP").c_str(), dir.Join("NORKEL.TM!").c_str()), 0);
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 162);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ConsoleAfterBanner(r.err), StatusLine("A.TIC") + " -> A.ZIP\r\r" + kSquare +
                                           " Cannot write NORKEL.TM! (error 162)\r\n" +
                                           kClosingLines);
  EXPECT_EQ(dir.Read("A.TIC"), kFirstPart);
  EXPECT_EQ(dir.Read("NORKEL.TM!"), planted);
}

// NORKEL.TM! gets the TIC file's owner, ACL and mode before its one flush,
// so what the flush makes durable is the file as it will stand: here a TIC
// file of another user's, which the root run's NORKEL.TM! is given.
TEST(Races, AttributesComeBeforeTheFlush) {
  NEEDS(StraceMissing());
  NEEDS(RootMissing("to run as root over another user's TIC file"));
  ScratchDir dir;
  FillInbound(dir, true, true);
  TracedRun run({.dir = dir.path()}, "fchmod,fchown,fsetxattr,fremovexattr,fsync");
  EXPECT_EQ(run.Finish().status, 0);
  EXPECT_EQ(dir.Read("A.TIC"), kRewritten);
  // The line numbers of the calls on NORKEL.TM!: the attributes', the flush's.
  const std::string temp = "/NORKEL.TM!>";
  std::vector<int> attributes, flushes;
  std::istringstream lines(run.Log());
  int number = 0;
  for (std::string line; std::getline(lines, line); ++number) {
    if (line.find(temp) == std::string::npos) continue;
    if (CountCalls(line, {"fsync"}) == 1) flushes.push_back(number);
    if (CountCalls(line, {"fchmod", "fchown", "fsetxattr", "fremovexattr"}) == 1)
      attributes.push_back(number);
  }
  ASSERT_EQ(flushes.size(), 1u) << run.Log();
  ASSERT_FALSE(attributes.empty()) << run.Log();
  EXPECT_LT(attributes.back(), flushes[0]) << run.Log();
}

// A payload of three blocks and more, and a TIC file naming it.
const std::string kPayloadTic = "File P.ZIP\r\nCrc 1\r\n";

void WritePayloadInbound(const ScratchDir& dir) {
  dir.Write("P.ZIP", std::string(3 * 62000 + 100, 'p'));
  dir.Write("T.TIC", kPayloadTic);
}

// The payload is written, cut short or replaced while the run reads it
// (strace stops the run at its second read of the payload, after the first
// block): the CRC is of neither file, so none is written, and the TIC file
// waits for the next run. A payload that another program holds open for
// writing when the run comes to it (its receiver, still at it) is not read.
TEST(Races, PayloadChangingDuringItsCrcKeepsTheTic) {
  NEEDS(StraceMissing());
  enum class PayloadChange { kCutShort, kWrittenAnew, kReplaced, kHeldForWriting };
  const struct {
    const char* what;
    PayloadChange change;
  } rows[] = {{"cut short", PayloadChange::kCutShort},
              {"truncated and written anew", PayloadChange::kWrittenAnew},
              {"another file renamed over it", PayloadChange::kReplaced},
              {"open for writing by its receiver", PayloadChange::kHeldForWriting}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    WritePayloadInbound(dir);
    const std::string payload = std::filesystem::canonical(dir.Join("P.ZIP")).string();
    int writer = -1;
    if (row.change == PayloadChange::kHeldForWriting) {
      writer = open(payload.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(writer, 0);
    }
    TracedRun run({.dir = dir.path(), .args = {"--log=-"}}, "read", {"read:signal=SIGSTOP:when=2"},
                  {payload});
    if (writer < 0) {
      ASSERT_TRUE(run.WaitForStops(1)) << run.Log();
      if (row.change == PayloadChange::kCutShort) {
        ASSERT_EQ(truncate(payload.c_str(), 1000), 0);
      } else if (row.change == PayloadChange::kWrittenAnew) {
        WriteWholeFile(payload, "hello");
      } else {
        dir.Write("NEW.TMP", std::string(3 * 62000 + 100, 'q'));
        ASSERT_EQ(rename(dir.Join("NEW.TMP").c_str(), payload.c_str()), 0);
      }
    }
    RunResult r = run.Finish();
    if (writer >= 0) close(writer);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "T.TIC: CHANGING P.ZIP\n");
    EXPECT_EQ(ConsoleAfterBanner(r.err),
              StatusLine("T.TIC") + " -> P.ZIP (changing!)\r\n" + kClosingLines);
    EXPECT_EQ(dir.Read("T.TIC"), kPayloadTic);
    EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  }
}

// A run that is neither root nor the payload's owner can have no lease on
// it, so a payload that its receiver holds open for writing is seen only
// when it changes while it is read: one left as it is meanwhile is taken as
// it stands.
TEST(Races, WithoutALeaseAPayloadHeldForWritingIsTakenAsItStands) {
  NEEDS(RootMissing("for a payload that the run does not own"));
  NEEDS(OrdinaryUserMissing());
  ScratchDir dir;
  dir.Write("P.ZIP", "123456789");
  dir.Write("T.TIC", kPayloadTic);
  OrdinaryUserMayWrite(dir);
  const std::string payload = dir.Join("P.ZIP");
  ASSERT_EQ(chown(payload.c_str(), 0, 0), 0);
  const int writer = open(payload.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  RunResult r = RunNorkel({.dir = dir.path(), .args = {"--log=-"}, .user = OrdinaryUser()});
  close(writer);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "T.TIC: FIXED P.ZIP CBF43926 (old 1)\n");
}

}  // namespace
