// The rewrite of TIC files, end to end: the built binary in scratch
// directories without a controlling terminal. CRC values come from the
// published check value or from the model of the manual page's rules, never
// from the program's own code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/rewrite_model.h"
#include "support/traced_run.h"
#include "tic/line_rules.h"

namespace {

const std::string kStatus = StatusLine("T.TIC");

// The line rules' data files, in dir.
void AddLineRuleData(const ScratchDir& dir) {
  for (const LineRuleFile& f : LineRuleFiles()) {
    const std::size_t slash = f.name.rfind('/');
    if (slash != std::string::npos && !dir.Exists(f.name.substr(0, slash)))
      dir.MakeDir(f.name.substr(0, slash));
    dir.Write(f.name, f.bytes);
  }
}
const std::string kOldTic = "FILE A.ZIP\r\nCRC 1\r\n";
const std::string kNewTic = "FILE A.ZIP\r\nCRC CBF43926\r\n";

// A log's lines without the time in front of each.
std::string WithoutStamps(const std::string& log) {
  std::istringstream lines(log);
  std::string out;
  for (std::string line; std::getline(lines, line);) out += line.substr(20) + "\n";
  return out;
}

// The line rules (line_rules.h) held by the program itself: one check and
// one run over every case, each a TIC file of its own, with a log of its
// report lines.
TEST(ProcessTicFile, LineRulesInOneRun) {
  ScratchDir dir, logs;
  AddLineRuleData(dir);
  const std::vector<LineRule>& rules = LineRules();
  std::set<std::string> names;
  std::vector<std::string> verdicts;  // the page's, for each rule
  for (std::size_t i = 0; i < rules.size(); ++i) {
    names.insert("L" + std::to_string(100 + i) + ".TIC");
    dir.Write("L" + std::to_string(100 + i) + ".TIC", rules[i].tic);
    const ModelRewrite model = ModelOfRewrite(rules[i].tic, LookupIn(dir.path()));
    EXPECT_EQ(model.text, rules[i].rewritten) << rules[i].what << ": the manual page's rules";
    EXPECT_EQ(AsShown(model.console), rules[i].console)
        << rules[i].what << ": the manual page's rules";
    verdicts.push_back(model.verdict);
  }
  // A check first: what a run would do, each right one OK, and 65.
  RunResult check = RunNorkel({.dir = dir.path(), .args = {"--check"}});
  EXPECT_EQ(check.status, 65);
  std::string checked;
  for (const std::string& name : InDirectoryOrder(dir, names)) {
    const std::string& verdict = verdicts[std::stoul(name.substr(1)) - 100];
    checked += name + ": " +
               (verdict.empty()                  ? "OK"
                : verdict.rfind("FIXED", 0) == 0 ? "WRONG" + verdict.substr(5)
                                                 : verdict) +
               "\n";
  }
  EXPECT_EQ(check.out, checked);

  RunResult r = RunNorkel({.dir = dir.path(), .args = {"--log=" + logs.Join("log")}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::string console, log;
  for (const std::string& name : InDirectoryOrder(dir, names)) {
    const std::size_t i = std::stoul(name.substr(1)) - 100;
    EXPECT_EQ(dir.Read(name), rules[i].rewritten) << rules[i].what;
    console += StatusLine(name) + AsShown(rules[i].console);
    if (!verdicts[i].empty()) log += name + ": " + verdicts[i] + "\n";
  }
  EXPECT_EQ(ConsoleAfterBanner(r.err), Wrapped(console) + kClosingLines);
  EXPECT_EQ(WithoutStamps(logs.Read("log")), log);
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

TEST(ProcessTicFile, ReadOnlyDataFileGetsItsTrueCrc) {
  ScratchDir dir;
  AddLineRuleData(dir);
  chmod(dir.Join("A.ZIP").c_str(), 0444);
  dir.Write("T.TIC", "FILE A.ZIP\r\n");
  RunResult r = RunNorkel({.dir = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Read("T.TIC"), kNewTic);
}

// A TIC file that cannot be replaced keeps its old text. For a read-only TIC
// file, the sysop's choice, what NORKEL.TM! holds, its new text, stays
// private for the next rewrite to replace, and the status stays 0 (one
// already right needs no rename); any other refusal takes NORKEL.TM! away
// and gives its code.
TEST(ProcessTicFile, RefusedReplacementKeepsTheOldText) {
  enum class Refusal { kReadOnlyTic, kStickyInbound, kInjected };
  struct Row {
    const char* what;
    Refusal refusal;
    std::vector<std::string> fault;  // strace's options, for kInjected
    std::string tic;
    int status;
  };
  const Row rows[] = {
      {"a read-only TIC file", Refusal::kReadOnlyTic, {}, kOldTic, 0},
      {"a read-only TIC file already right", Refusal::kReadOnlyTic, {}, kNewTic, 0},
      // In a sticky inbound an ordinary user may not replace another user's
      // TIC file, even where it may write it.
      {"a writable TIC file of root's in a sticky inbound, run as uid 65534",
       Refusal::kStickyInbound,
       {},
       kOldTic,
       5},
      {"the replacing rename fails",
       Refusal::kInjected,
       {"-e", "inject=rename,renameat:error=EIO"},
       kOldTic,
       162},
      {"the replacing rename meets a read-only file system",
       Refusal::kInjected,
       {"-e", "inject=rename,renameat:error=EROFS"},
       kOldTic,
       150},
      {"the check of the TIC file just before the rename fails",
       Refusal::kInjected,
       {"-P", "T.TIC", "-e", "inject=statx:error=EIO"},
       kOldTic,
       162},
  };
  for (const Row& row : rows) {
    if (row.refusal == Refusal::kStickyInbound && SkipRow(row.what, UserMissing(kNobody))) continue;
    if (row.refusal == Refusal::kInjected && SkipRow(row.what, StraceMissing())) continue;
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    dir.Write("A.ZIP", "123456789");
    dir.Write("T.TIC", row.tic);
    NorkelCall call = {.dir = dir.path()};
    if (row.refusal == Refusal::kReadOnlyTic) chmod(dir.Join("T.TIC").c_str(), 0444);
    if (row.refusal == Refusal::kStickyInbound) {
      chmod(dir.path().c_str(), 01777);
      chmod(dir.Join("T.TIC").c_str(), 0666);
      call.user = kNobody;
    }
    if (row.refusal == Refusal::kInjected) call.wrapper = UnderStrace(row.fault);
    struct stat before = {};
    ASSERT_EQ(stat(dir.Join("T.TIC").c_str(), &before), 0);

    RunResult r = RunNorkel(call);

    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Read("T.TIC"), row.tic);
    struct stat after = {};
    ASSERT_EQ(stat(dir.Join("T.TIC").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    const bool renamed = row.tic == kOldTic;
    EXPECT_EQ(ConsoleAfterBanner(r.err),
              kStatus + " -> A.ZIP\r" +
                  (renamed ? kSquare + " Cannot rename NORKEL.TM! to T.TIC\r\n" : "") +
                  kClosingLines);
    const bool kept = renamed && row.refusal == Refusal::kReadOnlyTic;
    ASSERT_EQ(dir.Exists("NORKEL.TM!"), kept);
    if (kept) {
      EXPECT_EQ(dir.Read("NORKEL.TM!"), kNewTic);
      struct stat temp = {};
      ASSERT_EQ(stat(dir.Join("NORKEL.TM!").c_str(), &temp), 0);
      EXPECT_EQ(temp.st_mode & 07777, 0600u) << "left private";
    }
  }
}

// Whatever stands at NORKEL.TM! when a rewrite starts is removed by name and
// never written through; only a directory there stops the rewrite.
TEST(ProcessTicFile, PlantedTemporaryNames) {
  enum Kind { kRegular, kHardLinkToOther, kHardLinkToTic, kSymlink, kFifo, kDevice, kDirectory };
  struct Case {
    const char* what;
    Kind kind;
  } cases[] = {{"an old regular file", kRegular},
               {"a hard link to another file", kHardLinkToOther},
               {"a hard link to the TIC", kHardLinkToTic},
               {"a symbolic link", kSymlink},
               {"a FIFO with a reader", kFifo},
               {"a character device", kDevice},
               {"a directory", kDirectory}};
  for (const Case& c : cases) {
    ScratchDir dir;
    AddLineRuleData(dir);
    dir.Write("T.TIC", kOldTic);
    dir.Write("VICTIM", "precious");
    const std::string temp = dir.Join("NORKEL.TM!");
    int reader = -1;
    switch (c.kind) {
      case kRegular:
        dir.Write("NORKEL.TM!", std::string(5000, 'z'));
        break;
      case kHardLinkToOther:
        link(dir.Join("VICTIM").c_str(), temp.c_str());
        break;
      case kHardLinkToTic:
        link(dir.Join("T.TIC").c_str(), temp.c_str());
        break;
      case kSymlink:
        symlink("VICTIM", temp.c_str());
        break;
      case kFifo:
        mkfifo(temp.c_str(), 0644);
        reader = open(temp.c_str(), O_RDONLY | O_NONBLOCK);
        break;
      case kDevice:
        if (mknod(temp.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 &&
            SkipRow(c.what, "making a device node needs root"))
          continue;
        break;
      case kDirectory:
        MakeDirectory(temp);
        break;
    }
    RunResult r = RunNorkel({.dir = dir.path()});
    EXPECT_EQ(dir.Read("VICTIM"), "precious") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    if (c.kind == kHardLinkToTic) {
      // Taking the link away changed the TIC file's link count and so its
      // change time: the rewrite is left to the next run.
      EXPECT_EQ(r.status, 0) << c.what;
      EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << c.what;
      EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << c.what;
      r = RunNorkel({.dir = dir.path()});
    }
    if (c.kind == kDirectory) {
      EXPECT_EQ(r.status, 5) << c.what;
      EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << c.what;
      EXPECT_TRUE(std::filesystem::is_directory(temp)) << c.what;
      EXPECT_EQ(ConsoleAfterBanner(r.err), kStatus + " -> A.ZIP\r\r" + kSquare +
                                               " Cannot create NORKEL.TM! (error 005)\r\n" +
                                               kClosingLines)
          << c.what;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(dir.Read("T.TIC"), kNewTic) << c.what;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << c.what;
    EXPECT_EQ(ConsoleAfterBanner(r.err), kStatus + " -> A.ZIP\r" + kClosingLines) << c.what;
    struct stat st;
    ASSERT_EQ(lstat(dir.Join("T.TIC").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_nlink, 1u) << c.what;
    if (reader >= 0) {
      char b;
      EXPECT_LE(read(reader, &b, 1), 0) << "nothing reached the FIFO's reader";
      close(reader);
    }
  }
}

TEST(ProcessTicFile, TicThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  dir.Write("T.TIC", "CRC 1\r\n");
  RunResult r =
      RunNorkel({.dir = dir.path(),
                 .wrapper = UnderStrace({"-P", "T.TIC", "-e", "inject=openat:error=EACCES"})});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Read("T.TIC"), "CRC 1\r\n");
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  EXPECT_EQ(ConsoleAfterBanner(r.err),
            kStatus + "\r" + kSquare + " Cannot read T.TIC (error 005)\r\n" + kClosingLines);
}

TEST(ProcessTicFile, AnInterruptDuringTheReplacementWaitsForIt) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  AddLineRuleData(dir);
  dir.Write("T.TIC", kOldTic);
  dir.Write("U.TIC", kOldTic);
  // SIGTERM comes with the check of the first TIC file's name, made
  // just before the rename: that replacement is finished, and logged, and the
  // run ends before the next TIC file.
  const std::vector<std::string> order = InDirectoryOrder(dir, {"T.TIC", "U.TIC"});
  RunResult r = RunNorkel(
      {.dir = dir.path(),
       .args = {"--log=-"},
       .wrapper = UnderStrace({"-P", order[0], "-e", "inject=statx:signal=SIGTERM"})});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(dir.Read(order[0]), kNewTic) << "the replacement was finished first";
  EXPECT_EQ(dir.Read(order[1]), kOldTic) << "the run ended before the next";
  EXPECT_EQ(r.out, order[0] + ": FIXED A.ZIP CBF43926 (old 1)\n.: STOPPED interrupted\n");
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

// Real TIC files from public sources (see their SOURCES.md).
const std::string kRealTics = std::string(NORKEL_SOURCE_DIR) + "/tests/fixtures/real-tic";

std::string WithCrLf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// LF-only as stored, or CR LF: each as the manual page's rules have it.
TEST(ProcessTicFile, RealTicFiles) {
  for (const char* folder : {"fidogate", "wwiv"}) {
    ScratchDir asStored, crlf;
    std::vector<std::string> tics;
    for (const auto& e : std::filesystem::directory_iterator(kRealTics + "/" + folder)) {
      std::string name = e.path().filename().string();
      std::string bytes = ReadWholeFile(e.path().string());
      bool isTic = name.size() > 4 && name.substr(name.size() - 4) == ".tic";
      asStored.Write(name, bytes);
      crlf.Write(name, isTic ? WithCrLf(bytes) : bytes);
      if (isTic) tics.push_back(name);
    }
    std::vector<ModelRewrite> stored, inCrLf;
    for (const std::string& name : tics) {
      stored.push_back(ModelOfRewrite(asStored.Read(name), LookupIn(asStored.path())));
      inCrLf.push_back(ModelOfRewrite(crlf.Read(name), LookupIn(crlf.path())));
    }
    ASSERT_EQ(RunNorkel({.dir = asStored.path()}).status, 0);
    ASSERT_EQ(RunNorkel({.dir = crlf.path()}).status, 0);
    for (std::size_t i = 0; i < tics.size(); ++i) {
      EXPECT_EQ(asStored.Read(tics[i]), stored[i].text) << tics[i] << " as stored";
      EXPECT_EQ(crlf.Read(tics[i]), inCrLf[i].text) << tics[i] << " in CR LF";
      // Its CRC line is true: it stays as it came, in either form.
      if (tics[i] == "test1.tic") {
        EXPECT_TRUE(stored[i].kept && stored[i].verdict.empty());
        EXPECT_NE(inCrLf[i].text.find("CRC CEC3AEB1\r\n"), std::string::npos);
      }
    }
  }
}

}  // namespace

namespace {

// With --fix-size a differing Size line is mended with the CRC, and the
// report says what it gave and what it took; a missing payload stays
// MISSING. A check says the same of what a run would do.
TEST(ProcessTicFile, FixSizeMendsSizeLines) {
  struct Row {
    const char* what;
    std::string tic, fixed, verdict;
  };
  const Row rows[] = {
      {"a Size line of another size", "File A.ZIP\r\nSize 81234 bytes\r\nCrc 1234ABCD\r\n",
       "File A.ZIP\r\nCRC CBF43926\r\nSize 9\r\n",
       "FIXED A.ZIP CBF43926 size 9 (old 1234ABCD size 81234)"},
      {"no CRC line dropped, a Size line before the FILE line", "SIZE 0012\r\nFile A.ZIP\r\n",
       "SIZE 9\r\nFile A.ZIP\r\nCRC CBF43926\r\n",
       "FIXED A.ZIP CBF43926 size 9 (old none size 12)"},
      {"two mended, one right", "File A.ZIP\r\nSize 1\r\nSize 9\r\nSize 2\r\n",
       "File A.ZIP\r\nCRC CBF43926\r\nSize 9\r\nSize 9\r\nSize 9\r\n",
       "FIXED A.ZIP CBF43926 size 9 size 9 (old none size 1 size 2)"},
      {"a missing payload", "File NOPE\r\nSize 1\r\n", "File NOPE\r\nSize 1\r\n", "MISSING NOPE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    AddLineRuleData(dir);
    dir.Write("T.TIC", row.tic);
    RunResult check = RunNorkel({.dir = dir.path(), .args = {"--check", "--fix-size"}});
    const bool rewritten = row.fixed != row.tic;
    EXPECT_EQ(check.status, rewritten ? 65 : 0);
    std::string wrong = row.verdict;
    if (rewritten) wrong.replace(0, 5, "WRONG");
    EXPECT_EQ(check.out, "T.TIC: " + wrong + "\n");
    EXPECT_EQ(dir.Read("T.TIC"), row.tic);
    RunResult run = RunNorkel({.dir = dir.path(), .args = {"--fix-size", "--log=-"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "T.TIC: " + row.verdict + "\n");
    EXPECT_EQ(dir.Read("T.TIC"), row.fixed);
  }
}

}  // namespace
