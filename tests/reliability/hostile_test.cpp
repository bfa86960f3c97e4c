// Runs of the binary under what callers, other programs and file systems do
// to it: standard descriptors closed, TIC files of other modes and owners, a
// TIC file taken away while it is rewritten, hangups under nohup, reads cut
// short, and data names written in another case than the files have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/python_crc.h"
#include "support/traced_run.h"

namespace {

// CRC-32 CBF43926.
const std::string kCheckData = "123456789";

// The console of a run that rewrote one TIC file T.TIC naming the given data files.
std::string ConsoleForT(const std::vector<std::string>& dataNames) {
  std::string console = StatusLine("T.TIC");
  for (const std::string& name : dataNames) console += " -> " + name + "\r";
  return console + kClosingLines;
}

TEST(HostileDescriptors, ClosedStandardDescriptorsLeaveTheTicFilesClean) {
  // Each TIC file takes the data file's descriptor, its own and NORKEL.TM!'s:
  // with 0, 1 or 2 still closed one of them would receive console text.
  const std::map<std::string, std::pair<std::string, std::string>> tics = {
      {"A.TIC",
       {"Area ONE\r\nFile D.ZIP\r\nCrc 1\r\nDesc first\r\n",
        "Area ONE\r\nFile D.ZIP\r\nCRC CBF43926\r\nDesc first\r\n"}},
      {"B.TIC",
       {"Area TWO\nFile E.ZIP\nFile D.ZIP\n",
        "Area TWO\r\nFile E.ZIP\r\nCRC 00000000\r\nFile D.ZIP\r\nCRC CBF43926\r\n"}},
  };
  for (int closed = 1; closed < 8; ++closed) {
    NorkelCall call = {.dir = ""};
    std::string row = "with descriptors closed:";
    for (int fd = 0; fd < 3; ++fd) {
      if (!(closed & (1 << fd))) continue;
      call.setup.closedDescriptors.push_back(fd);
      row += " " + std::to_string(fd);
    }
    ScratchDir dir;
    dir.Write("D.ZIP", kCheckData);
    dir.Write("E.ZIP", "");
    for (const auto& [name, texts] : tics) dir.Write(name, texts.first);
    call.dir = dir.path();
    RunResult r = RunNorkel(call);
    EXPECT_EQ(r.status, 0) << row;
    for (const auto& [name, texts] : tics)
      EXPECT_EQ(dir.Read(name), texts.second) << name << " " << row;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.TIC", "B.TIC", "D.ZIP", "E.ZIP"}))
        << "NORKEL.TM! erased, nothing else made; " << row;
    if (!(closed & 2)) {
      EXPECT_EQ(r.out, "") << row;
    }
    if (!(closed & 4)) {
      std::string console;
      for (const std::string& name : InDirectoryOrder(dir, {"A.TIC", "B.TIC"})) {
        console += StatusLine(name) + (name == "A.TIC" ? " -> D.ZIP\r" : " -> E.ZIP\r -> D.ZIP\r");
      }
      EXPECT_EQ(ConsoleAfterBanner(r.err), console + kClosingLines) << row;
    }
  }
}

struct KeepRow {
  const char* name;
  mode_t mode;
  bool foreignOwner;  // the TIC file belongs to uid and gid 65534
  bool runAsUser;     // the run is made as uid and gid 65534
  bool textRight;     // the TIC file already holds the text the run gives
};

void PrintTo(const KeepRow& row, std::ostream* os) {
  *os << row.name;
}

class HostileKeep : public testing::TestWithParam<KeepRow> {};

TEST_P(HostileKeep, ModeOwnerAndInode) {
  const KeepRow& row = GetParam();
  if (row.foreignOwner) {
    NEEDS(RootMissing("to give the TIC file to uid 65534"));
  }
  if (row.runAsUser) {
    NEEDS(UserMissing(kNobody));
  }
  const std::string oldText = "Area X\r\nFile A.ZIP\r\nCrc 1\r\n";
  const std::string newText = "Area X\r\nFile A.ZIP\r\nCRC CBF43926\r\n";
  ScratchDir dir;
  dir.Write("A.ZIP", kCheckData);
  chmod(dir.Join("A.ZIP").c_str(), 0644);
  dir.Write("T.TIC", row.textRight ? newText : oldText);
  const std::string tic = dir.Join("T.TIC");
  ASSERT_EQ(chmod(tic.c_str(), row.mode), 0);
  if (row.foreignOwner) {
    ASSERT_EQ(chown(tic.c_str(), kNobody, kNobody), 0);
  }
  // The user's run makes NORKEL.TM! here.
  if (row.runAsUser) {
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  }
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, tic.c_str(), old, 0), 0);
  const struct stat before = StatOf(tic);

  RunResult r =
      RunNorkel({.dir = dir.path(), .user = row.runAsUser ? kNobody : std::optional<unsigned>()});

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("T.TIC"), newText);
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  const struct stat after = StatOf(tic);
  EXPECT_EQ(after.st_mode & 07777, row.mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (row.textRight) {
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  } else {
    EXPECT_NE(after.st_ino, before.st_ino) << "a rewritten TIC file is a new file put in place";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileKeep,
    testing::Values(KeepRow{"Mode0600KeptByARewrite", 0600, false, false, false},
                    KeepRow{"Mode0640KeptByARewrite", 0640, false, false, false},
                    KeepRow{"Mode0664KeptByARewrite", 0664, false, false, false},
                    KeepRow{"OwnerAndGroupKeptByARootRun", 0640, true, false, false},
                    KeepRow{"OrdinaryUsersMode0640Kept", 0640, true, true, false},
                    KeepRow{"RightTextKeepsInodeAndMtime", 0644, false, false, true}),
    [](const testing::TestParamInfo<KeepRow>& row) { return std::string(row.param.name); });

// A payload of many blocks, sparse, in whose CRC strace stops the run
// (StoppedInPayload) so that a test acts while the run is on it.
constexpr off_t kBigPayloadSize = off_t{4} << 20;
// CRC-32 of 4 MiB of zero bytes (as zlib computes it).
const std::string kBigPayloadCrc = "1147406A";
const std::string kBigTic = "File BIG.DAT\r\nCrc 1\r\n";

void WriteBigPayloadSet(const ScratchDir& dir) {
  dir.Write("BIG.DAT", "");
  ASSERT_EQ(truncate(dir.Join("BIG.DAT").c_str(), kBigPayloadSize), 0);
  dir.Write("T.TIC", kBigTic);
}

// While the run reads the payload, a tosser takes the TIC file, or puts a new
// TIC of the same name there, or someone plants a link there: none of it is
// overwritten, and none of it is a failure of the run.
TEST(HostileVanish, TicTakenOrReplacedDuringItsRewriteIsLeftAlone) {
  NEEDS(StraceMissing());
  enum Change { kTaken, kNewTic, kLink };
  const struct {
    const char* what;
    Change change;
  } rows[] = {
      {"taken away", kTaken}, {"a new TIC put there", kNewTic}, {"a link put there", kLink}};
  const std::string newTic = "File OTHER.ZIP\r\nDesc arrived meanwhile\r\n";
  for (const auto& row : rows) {
    ScratchDir dir, elsewhere;
    WriteBigPayloadSet(dir);
    elsewhere.Write("secret", "CRC 1\r\nsecret\r\n");
    StoppedInPayload run({.dir = dir.path()}, dir.Join("BIG.DAT"));
    ASSERT_TRUE(run.WaitUntilStopped()) << row.what << ": the run never came to the data file";
    if (row.change == kTaken) {
      EXPECT_EQ(unlink(dir.Join("T.TIC").c_str()), 0);
    } else if (row.change == kNewTic) {
      dir.Write("NEW.TMP", newTic);
      EXPECT_EQ(rename(dir.Join("NEW.TMP").c_str(), dir.Join("T.TIC").c_str()), 0);
    } else {
      EXPECT_EQ(symlink(elsewhere.Join("secret").c_str(), dir.Join("L.TMP").c_str()), 0);
      EXPECT_EQ(rename(dir.Join("L.TMP").c_str(), dir.Join("T.TIC").c_str()), 0);
    }
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 0) << row.what;
    if (row.change == kTaken) {
      EXPECT_FALSE(dir.Exists("T.TIC")) << row.what;
    } else if (row.change == kNewTic) {
      EXPECT_EQ(dir.Read("T.TIC"), newTic) << row.what;
    } else {
      EXPECT_TRUE(S_ISLNK(StatOf(dir.Join("T.TIC")).st_mode)) << row.what;
    }
    EXPECT_EQ(elsewhere.Read("secret"), "CRC 1\r\nsecret\r\n") << row.what;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << row.what;
    EXPECT_EQ(ConsoleAfterBanner(r.err), ConsoleForT({"BIG.DAT"})) << row.what;
    EXPECT_EQ(r.out, "") << row.what;
  }
}

// A TIC name turned into a link after the search, before its turn: the link
// is not read through (its target is a secret of the one who planted it, or
// root's), and is passed over without a word, as the search passes links
// over. (A FIFO and a socket put there: race_test.cpp.)
TEST(HostileVanish, TicTurnedIntoALinkBeforeItsTurnIsNotRead) {
  NEEDS(StraceMissing());
  ScratchDir dir, elsewhere;
  dir.Write("BIG.DAT", "");
  ASSERT_EQ(truncate(dir.Join("BIG.DAT").c_str(), kBigPayloadSize), 0);
  dir.Write("T.TIC", "");
  dir.Write("U.TIC", "");
  // The first in the directory's order names the payload; the second is
  // swapped while the run stands in the payload's CRC.
  const std::vector<std::string> order = InDirectoryOrder(dir, {"T.TIC", "U.TIC"});
  ASSERT_EQ(order.size(), 2u);
  dir.Write(order[0], kBigTic);
  dir.Write(order[1], "Crc 1\r\n");
  elsewhere.Write("secret", "Crc 1\nroot's secret\n");
  StoppedInPayload run({.dir = dir.path()}, dir.Join("BIG.DAT"));
  ASSERT_TRUE(run.WaitUntilStopped()) << run.Log();
  EXPECT_EQ(symlink(elsewhere.Join("secret").c_str(), dir.Join("L.TMP").c_str()), 0);
  EXPECT_EQ(rename(dir.Join("L.TMP").c_str(), dir.Join(order[1]).c_str()), 0);
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(S_ISLNK(StatOf(dir.Join(order[1])).st_mode));
  EXPECT_EQ(elsewhere.Read("secret"), "Crc 1\nroot's secret\n");
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  EXPECT_EQ(ConsoleAfterBanner(r.err),
            StatusLine(order[0]) + " -> BIG.DAT\r" + StatusLine(order[1]) + kClosingLines);
}

// A umask that takes the owner's write bit makes NORKEL.TM! read-only; it is
// the run's own file, so it still goes, and the run goes on.
TEST(HostileUmask, NoWriteBitForTheOwnerStopsNothing) {
  ScratchDir dir;
  dir.Write("A.ZIP", "123456789");
  dir.Write("RIGHT.TIC", "File A.ZIP\r\nCRC CBF43926\r\n");
  dir.Write("EARLY.TIC", "File NOPE.ZIP\r\nCrc 1\r\n");
  dir.Write("WRONG.TIC", "File A.ZIP\r\nCrc 1\r\n");
  RunResult r = RunNorkel({.dir = dir.path(), .setup = {.umask = 0222}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Read("RIGHT.TIC"), "File A.ZIP\r\nCRC CBF43926\r\n");
  EXPECT_EQ(dir.Read("EARLY.TIC"), "File NOPE.ZIP\r\nCrc 1\r\n");
  EXPECT_EQ(dir.Read("WRONG.TIC"), "File A.ZIP\r\nCRC CBF43926\r\n");
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

struct SignalRow {
  const char* shows;
  std::vector<int> ignored;  // at the start, as nohup sets them
  int sent;                  // while the run is on the data file
  int status;
  bool rewritten;
};

// The signal comes while strace holds the run in the middle of the CRC.
TEST(HostileSignals, IgnoredAtTheStartStayIgnored) {
  NEEDS(StraceMissing());
  const SignalRow rows[] = {
      {"a hangup under nohup changes nothing", {SIGHUP}, SIGHUP, 0, true},
      {"an interrupt ignored at the start changes nothing", {SIGINT}, SIGINT, 0, true},
      {"a hangup not ignored ends the run", {}, SIGHUP, 255, false},
  };
  for (const SignalRow& row : rows) {
    ScratchDir dir;
    WriteBigPayloadSet(dir);
    StoppedInPayload run({.dir = dir.path(), .setup = {.ignoredSignals = row.ignored}},
                         dir.Join("BIG.DAT"));
    ASSERT_TRUE(run.WaitUntilStopped()) << row.shows << ": " << run.Log();
    ASSERT_TRUE(run.SignalProgram(row.sent)) << row.shows;
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, row.status) << row.shows;
    if (row.rewritten) {
      EXPECT_EQ(dir.Read("T.TIC"), "File BIG.DAT\r\nCRC " + kBigPayloadCrc + "\r\n") << row.shows;
      EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << row.shows;
      EXPECT_EQ(ConsoleAfterBanner(r.err), ConsoleForT({"BIG.DAT"})) << row.shows;
    } else {
      EXPECT_EQ(dir.Read("T.TIC"), kBigTic) << row.shows;
    }
    // None was created during the CRC, so no signal can find it there.
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << row.shows;
    EXPECT_EQ(r.out, "") << row.shows;
  }
}

TEST(HostileShortReads, ReadsCutTo1000BytesGiveTheSameText) {
  NEEDS(PythonMissing());
  ScratchDir dir, logDir;
  const int kPayloadSize = 3000007;
  std::mt19937 fill(7);
  std::string payload(kPayloadSize, 0);
  for (char& c : payload) c = static_cast<char>(fill());
  dir.Write("BIG3.BIN", payload);
  dir.Write("EXACT.BIN", payload.substr(0, 1000));
  dir.Write("OVER.BIN", payload.substr(0, 1001));
  dir.Write("EMPTY.BIN", "");
  const std::vector<std::string> dataNames = {"BIG3.BIN", "EXACT.BIN", "OVER.BIN", "EMPTY.BIN"};
  // Lines around the read sizes and the program's line pieces, CRC lines to
  // drop and to replace.
  std::string oldText = "Area SHORTREADS\r\nCrc 0\r\n", newText = "Area SHORTREADS\r\n";
  int lineNumber = 0;
  for (std::size_t length : {0, 1, 127, 128, 129, 254, 255, 256, 300, 999, 1000, 1001, 1500}) {
    const std::string line = "Ldesc " + std::string(length, static_cast<char>('a' + lineNumber++));
    oldText += line + "\r\n";
    newText += line + "\r\n";
  }
  for (const std::string& name : dataNames) {
    oldText += "File " + name + "\r\nCrc 12345678\r\nDesc " + name + "\r\n";
    newText +=
        "File " + name + "\r\nCRC " + PythonCrcHex(dir.Join(name)) + "\r\nDesc " + name + "\r\n";
  }
  ASSERT_GT(oldText.size(), 5000u);
  dir.Write("T.TIC", oldText);
  const std::string log = logDir.Join("cut");
  const char* asan = std::getenv("ASAN_OPTIONS");
  NorkelCall call = {.dir = dir.path()};
  call.environment = {
      std::string("LD_PRELOAD=") + NORKEL_SHORT_READS,
      "NORKEL_SHORT_READS_LOG=" + log,
      // The preload comes before the sanitizer's runtime, which it takes amiss.
      "ASAN_OPTIONS=" + std::string(asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "") +
          "verify_asan_link_order=0",
  };
  RunResult r = RunNorkel(call);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Read("T.TIC"), newText);
  EXPECT_EQ(ConsoleAfterBanner(r.err), ConsoleForT(dataNames));
  std::error_code ec;
  const std::uintmax_t cut = std::filesystem::file_size(log, ec);
  EXPECT_FALSE(ec) << "the preload library cut no read";
  // The last read of each of the program's blocks may ask for 1000 bytes or less.
  EXPECT_GE(cut, static_cast<std::uintmax_t>(kPayloadSize / 2000))
      << "most of the payload's reads are to be cut to 1000 bytes";
}

struct CaseRow {
  const char* shows;
  std::map<std::string, std::string> files;  // name -> bytes; "sub/" makes a directory
  std::string named;                         // as the FILE line writes it
  std::string crcOf;                         // the file whose CRC is expected; "" when not found
};

TEST(HostileCaseNames, DataNamesFoundWithoutRegardToCase) {
  NEEDS(PythonMissing());
  const CaseRow rows[] = {
      {"a name in capitals finds the lower-case file",
       {{"nodelist.z23", kCheckData}},
       "NODELIST.Z23",
       "nodelist.z23"},
      {"a directory differing in case is found too",
       {{"sub/", ""}, {"sub/X.ZIP", kCheckData}},
       "SUB/x.zip",
       "sub/X.ZIP"},
      {"two files differing only in case: neither is taken",
       {{"a.zip", "one"}, {"A.ZIP", "two"}},
       "A.Zip",
       ""},
      {"the exact name wins over a case variant",
       {{"a.zip", "one"}, {"A.ZIP", "two"}},
       "A.ZIP",
       "A.ZIP"},
  };
  for (const CaseRow& row : rows) {
    ScratchDir dir;
    for (const auto& [name, bytes] : row.files) {
      if (name.back() == '/') {
        dir.MakeDir(name);
      } else {
        dir.Write(name, bytes);
      }
    }
    const std::string oldText = "Area X\r\nFile " + row.named + "\r\nCrc 1\r\n";
    dir.Write("T.TIC", oldText);
    RunResult r = RunNorkel({.dir = dir.path()});
    EXPECT_EQ(r.status, 0) << row.shows;
    if (row.crcOf.empty()) {
      EXPECT_EQ(dir.Read("T.TIC"), oldText) << row.shows;
      EXPECT_EQ(ConsoleAfterBanner(r.err),
                StatusLine("T.TIC") + " -> " + row.named + " (not found!)\r\n" + kClosingLines)
          << row.shows;
    } else {
      EXPECT_EQ(dir.Read("T.TIC"), "Area X\r\nFile " + row.named + "\r\nCRC " +
                                       PythonCrcHex(dir.Join(row.crcOf)) + "\r\n")
          << row.shows;
      EXPECT_EQ(ConsoleAfterBanner(r.err), ConsoleForT({row.named})) << row.shows;
    }
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << row.shows;
  }
}

}  // namespace
