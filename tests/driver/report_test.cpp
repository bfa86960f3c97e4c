// Report lines, end to end: what a run writes with --log=- and a check with
// --check for each TIC file, against the TIC files that earn each verdict,
// the PATH in front of them for each way of naming the directory, and the
// one way each line splits however its names and values are made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/report_split.h"

namespace {

// A name and a value with control bytes, DEL, a byte above 0x7F and a
// backslash, and how a report line writes them.
const std::string kHostileTic = "\x01\x1B\x7F\xE4\\.TIC";
const std::string kHostileTicShown = "\\x01\\x1B\\x7F\\xE4\\x5C.TIC";
const std::string kHostileData = "D\x01\x1B\x7F\xE4\\.ZIP";
const std::string kHostileDataShown = "D\\x01\\x1B\\x7F\\xE4\\x5C.ZIP";

const std::string kValue64 = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// The data files every case may name.
void AddDataFiles(const ScratchDir& dir) {
  dir.Write("A.ZIP", "123456789");  // CBF43926
  dir.Write("B.ZIP", "lz16");       // 0035E80A
  dir.Write(kHostileData, "123456789");
  MakeSocket(dir.Join("S.DAT"));
}

struct VerdictCase {
  const char* what;
  std::string ticName;
  std::string tic;
  std::string runLine;  // what --log=- writes; "" for no line
  int runStatus;
  std::string checkLine;  // what --check writes
  int checkStatus;
  bool readOnlyTic = false;
  bool unreadableData = false;  // A.ZIP of mode 000
};

const VerdictCase kVerdictCases[] = {
    {"one FILE line, its CRC wrong", "A.TIC", "FILE A.ZIP\r\nCRC 1234ABCD\r\n",
     "A.TIC: FIXED A.ZIP CBF43926 (old 1234ABCD)\n", 0,
     "A.TIC: WRONG A.ZIP CBF43926 (old 1234ABCD)\n", 65},
    {"two FILE lines, the second CRC line bare", "A.TIC",
     "FILE A.ZIP\r\nCRC 1\r\nFILE B.ZIP\r\nCRC\r\n",
     "A.TIC: FIXED A.ZIP CBF43926, B.ZIP 0035E80A (old 1 -)\n", 0,
     "A.TIC: WRONG A.ZIP CBF43926, B.ZIP 0035E80A (old 1 -)\n", 65},
    {"no CRC line to drop", "A.TIC", "AREA X\r\nFILE A.ZIP\r\n",
     "A.TIC: FIXED A.ZIP CBF43926 (old none)\n", 0, "A.TIC: WRONG A.ZIP CBF43926 (old none)\n", 65},
    {"no FILE line", "C.TIC", "AREA X\r\nCRC 1\r\n", "C.TIC: FIXED (old 1)\n", 0,
     "C.TIC: WRONG (old 1)\n", 65},
    {"old CRC lines before and after the FILE line", "A.TIC",
     "CRC 9\r\nFILE A.ZIP\r\nCRC CBF43926\r\n", "A.TIC: FIXED A.ZIP CBF43926 (old 9 CBF43926)\n", 0,
     "A.TIC: WRONG A.ZIP CBF43926 (old 9 CBF43926)\n", 65},
    {"the right CRC, with LF line ends", "A.TIC", "FILE A.ZIP\nCRC CBF43926\n", "", 0,
     "A.TIC: OK\n", 0},
    {"the right CRC in six digits", "A.TIC", "FILE B.ZIP\r\nCRC 35E80A\r\n",
     "A.TIC: FIXED B.ZIP 0035E80A (old 35E80A)\n", 0, "A.TIC: WRONG B.ZIP 0035E80A (old 35E80A)\n",
     65},
    {"already right", "A.TIC", "FILE A.ZIP\r\nCRC CBF43926\r\n", "", 0, "A.TIC: OK\n", 0},
    {"no FILE line and no CRC line", "A.TIC", "AREA X\r\n", "", 0, "A.TIC: OK\n", 0},
    {"the first missing data file is named", "A.TIC",
     "FILE A.ZIP\r\nFILE GONE1.ZIP\r\nCRC 1\r\nFILE GONE2.ZIP\r\n", "A.TIC: MISSING GONE1.ZIP\n", 0,
     "A.TIC: MISSING GONE1.ZIP\n", 0},
    {"a FILE line without a name", "A.TIC", "FILE\r\nCRC 1\r\n", "A.TIC: MISSING (no name)\n", 0,
     "A.TIC: MISSING (no name)\n", 0},
    {"a data name that is a Unix socket", "A.TIC", "FILE S.DAT\r\nCRC 1\r\n",
     "A.TIC: MISSING S.DAT\n", 0, "A.TIC: MISSING S.DAT\n", 0},
    // A check says what a run would log, and does not count it for 65.
    {"a read-only TIC file is left as it is", "A.TIC", "FILE A.ZIP\r\nCRC 1\r\n",
     "A.TIC: FAILED Cannot rename NORKEL.TM! to A.TIC\n", 0,
     "A.TIC: FAILED Cannot rename NORKEL.TM! to A.TIC\n", 0, true},
    {"a data file that may not be read", "A.TIC", "FILE B.ZIP\r\nFILE A.ZIP\r\nCRC 1\r\n",
     "A.TIC: FAILED Cannot read A.ZIP (error 005)\n", 5,
     "A.TIC: FAILED Cannot read A.ZIP (error 005)\n", 5, false, true},
    {"hostile names and old value", kHostileTic,
     "FILE " + kHostileData + "\r\nCRC \x1B[2J\x7F\\\r\n",
     kHostileTicShown + ": FIXED " + kHostileDataShown + " CBF43926 (old \\x1B[2J\\x7F\\x5C)\n", 0,
     kHostileTicShown + ": WRONG " + kHostileDataShown + " CBF43926 (old \\x1B[2J\\x7F\\x5C)\n",
     65},
    {"a hostile missing name", "A.TIC", "FILE G\x01\xE4\\\r\n", "A.TIC: MISSING G\\x01\\xE4\\x5C\n",
     0, "A.TIC: MISSING G\\x01\\xE4\\x5C\n", 0},
    {"a hostile read-only TIC file", kHostileTic, "AREA X\r\nCRC 1\r\n",
     kHostileTicShown + ": FAILED Cannot rename NORKEL.TM! to " + kHostileTicShown + "\n", 0,
     kHostileTicShown + ": FAILED Cannot rename NORKEL.TM! to " + kHostileTicShown + "\n", 0, true},
    // A name that would forge a second reading of the line: only a colon
    // before a space is escaped, and only in the PATH.
    {"a TIC name holding a verdict", "N.TIC: FIXED N.Z23 72BB5382 (old 1) x:y.TIC",
     "FILE A.ZIP\r\nCRC a:\r\n",
     "N.TIC\\x3A FIXED N.Z23 72BB5382 (old 1) x:y.TIC: FIXED A.ZIP CBF43926 (old a:)\n", 0,
     "N.TIC\\x3A FIXED N.Z23 72BB5382 (old 1) x:y.TIC: WRONG A.ZIP CBF43926 (old a:)\n", 65},
    {"an old value of 64 bytes is whole", "A.TIC", "FILE A.ZIP\r\nCRC " + kValue64 + "\r\n",
     "A.TIC: FIXED A.ZIP CBF43926 (old " + kValue64 + ")\n", 0,
     "A.TIC: WRONG A.ZIP CBF43926 (old " + kValue64 + ")\n", 65},
    {"a longer one shows its first 64 bytes", "A.TIC",
     "FILE A.ZIP\r\nCRC \x1B" + kValue64 + "\r\nCRC\r\n",
     "A.TIC: FIXED A.ZIP CBF43926 (old \\x1B" + kValue64.substr(0, 63) + "...(65 bytes) -)\n", 0,
     "A.TIC: WRONG A.ZIP CBF43926 (old \\x1B" + kValue64.substr(0, 63) + "...(65 bytes) -)\n", 65},
    {"a missing name of 256 bytes shows its first 255", "A.TIC",
     "FILE \x01" + std::string(255, 'n') + "\r\n",
     "A.TIC: MISSING \\x01" + std::string(254, 'n') + "...(256 bytes)\n", 0,
     "A.TIC: MISSING \\x01" + std::string(254, 'n') + "...(256 bytes)\n", 0},
};

// Every line of the output splits as the manual page says.
void ExpectEachLineSplits(const std::string& out) {
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_TRUE(SplitReportLine(out.substr(at, end - at))) << out.substr(at, end - at);
}

// Each case as an ordinary user, since a file of mode 000 is unreadable only
// to one: the check first, which must leave the TIC file as it is, then the
// run on the same directory. Every line splits.
TEST(Report, LineForEachVerdict) {
  NEEDS(OrdinaryUserMissing());
  for (const VerdictCase& c : kVerdictCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    AddDataFiles(dir);
    dir.Write(c.ticName, c.tic);
    if (c.readOnlyTic) chmod(dir.Join(c.ticName).c_str(), 0444);
    if (c.unreadableData) chmod(dir.Join("A.ZIP").c_str(), 0);
    OrdinaryUserMayWrite(dir);

    RunResult check = RunNorkel({.dir = dir.path(), .args = {"--check"}, .user = OrdinaryUser()});
    EXPECT_EQ(check.status, c.checkStatus);
    EXPECT_EQ(check.out, c.checkLine);
    ExpectEachLineSplits(check.out);
    EXPECT_EQ(dir.Read(c.ticName), c.tic);

    RunResult run = RunNorkel({.dir = dir.path(), .args = {"--log=-"}, .user = OrdinaryUser()});
    EXPECT_EQ(run.status, c.runStatus);
    EXPECT_EQ(run.out, c.runLine);
    ExpectEachLineSplits(run.out);
    // What a refused rename leaves is the next run's to replace.
    EXPECT_EQ(dir.Exists("NORKEL.TM!"), c.readOnlyTic);
  }
}

TEST(Report, PathIsTheDirectoryAsGivenAndTheName) {
  ScratchDir start;
  const std::string hostileDir = "d\x1B\\", forgingDir = "d: FIXED";
  // A directory whose PATH is longer than 2900 bytes as written: its first
  // bytes, and the whole PATH's length.
  std::string longDir = std::string(199, 'd');
  while (longDir.size() < 3000) longDir += "/" + std::string(199, 'd');
  const std::string longPath = longDir + "/A.TIC";
  const std::string longShown = "...(" + std::to_string(longPath.size()) + " bytes)";
  for (const std::string& sub : {std::string("in"), hostileDir, forgingDir, longDir}) {
    start.MakeDir(sub);
    start.Write(sub + "/A.TIC", "AREA X\r\nCRC 1\r\n");
  }
  struct PathCase {
    std::string startIn;  // relative to start
    std::string given;    // "" for none; "@" is start's path
    std::string path;     // "@" is start's path
  };
  const PathCase cases[] = {
      {"in", "", "A.TIC"},
      {"", "in", "in/A.TIC"},
      {"", "in/", "in/A.TIC"},
      {"", "./in", "./in/A.TIC"},
      {"in", ".", "./A.TIC"},
      {"in", "./", "./A.TIC"},
      {"", "@/in", "@/in/A.TIC"},
      {"", "@/in/", "@/in/A.TIC"},
      {"", hostileDir, "d\\x1B\\x5C/A.TIC"},
      {"", forgingDir, "d\\x3A FIXED/A.TIC"},
      {"", longDir, longPath.substr(0, 2900 - longShown.size()) + longShown},
  };
  auto withStart = [&](std::string s) {
    if (!s.empty() && s[0] == '@') s.replace(0, 1, start.path());
    return s;
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("in '" + c.startIn + "', given '" + c.given + "'");
    std::vector<std::string> args = {"--check"};
    if (!c.given.empty()) args.push_back(withStart(c.given));
    RunResult r = RunNorkel({.dir = start.Join(c.startIn), .args = args});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, withStart(c.path) + ": WRONG (old 1)\n");
  }
}

// Names and values made of what a line's grammar is made of: commas,
// parentheses, the lists' words and the program's own parts. Each line is
// written with them escaped, splits as the manual page says, and gives them
// back as they were.
TEST(Report, HostileFieldsSplitOneWay) {
  const std::string kCheck = "CBF43926";  // the CRC of every data file here
  const std::string v63(63, 'v'), n254(254, 'n');
  enum class Setup { kNone, kReadOnlyTic, kUnreadableData, kDataHeldForWriting };
  struct Row {
    const char* what;
    std::vector<std::string> data;  // data files, each holding the check value's nine digits
    std::string ticName, tic;
    std::string line;  // what --log=- writes, without its LF
    ReportSplit split;
    Setup setup = Setup::kNone;
    std::vector<std::string> args = {};
    std::vector<std::pair<std::string, std::string>> others = {};  // files of other bytes
  };
  const Row rows[] = {
      {"names and old values that end items, open parts or are the lists' words",
       {"A,B.ZIP", "(old", "size", "none", "-", "x)"},
       "A.TIC",
       "FILE A,B.ZIP\r\nCRC 1,\r\nFILE (old\r\nCRC (old\r\nFILE size\r\nCRC size\r\n"
       "FILE none\r\nCRC none\r\nFILE -\r\nCRC -\r\nFILE x)\r\nCRC\r\nCRC a)b\r\n",
       "A.TIC: FIXED A\\x2CB.ZIP CBF43926, \\x28old CBF43926, \\x73ize CBF43926, \\x6Eone "
       "CBF43926, \\x2D CBF43926, x\\x29 CBF43926 (old 1\\x2C \\x28old \\x73ize \\x6Eone \\x2D - "
       "a\\x29b)",
       {.path = "A.TIC",
        .verdict = "FIXED",
        .items = {{Whole("A,B.ZIP"), kCheck, {}},
                  {Whole("(old"), kCheck, {}},
                  {Whole("size"), kCheck, {}},
                  {Whole("none"), kCheck, {}},
                  {Whole("-"), kCheck, {}},
                  {Whole("x)"), kCheck, {}}},
        .olds = {OldValue("1,"), OldValue("(old"), OldValue("size"), OldValue("none"),
                 OldValue("-"), OldNoValue(), OldValue("a)b")}}},
      {"the words beside the Size lines mended",
       {"size", "none"},
       "A.TIC",
       "FILE size\r\nCRC size\r\nSize 12\r\nFILE none\r\nSize 1\r\n",
       "A.TIC: FIXED \\x73ize CBF43926 size 9, \\x6Eone CBF43926 size 9 (old \\x73ize size 12 size "
       "1)",
       {.path = "A.TIC",
        .verdict = "FIXED",
        .items = {{Whole("size"), kCheck, {"9"}}, {Whole("none"), kCheck, {"9"}}},
        .olds = {OldValue("size"), OldSize("12"), OldSize("1")}},
       Setup::kNone,
       {"--fix-size"}},
      {"no CRC line dropped, a name that is a mark's word",
       {"..."},
       "A.TIC",
       "FILE ...\r\nSize 1\r\n",
       "A.TIC: FIXED ... CBF43926 size 9 (old none size 1)",
       {.path = "A.TIC",
        .verdict = "FIXED",
        .items = {{Whole("..."), kCheck, {"9"}}},
        .olds = {OldNone(), OldSize("1")}},
       Setup::kNone,
       {"--fix-size"}},
      {"an old value cut after a parenthesis",
       {"A.ZIP"},
       "A.TIC",
       "FILE A.ZIP\r\nCRC " + v63 + ")w\r\n",
       "A.TIC: FIXED A.ZIP CBF43926 (old " + v63 + "\\x29...(65 bytes))",
       {.path = "A.TIC",
        .verdict = "FIXED",
        .items = {{Whole("A.ZIP"), kCheck, {}}},
        .olds = {{SplitOld::Kind::kValue, {v63 + ")", 65}}}}},
      {"a missing name like the mark of none",
       {},
       "A.TIC",
       "FILE (no name)\r\n",
       "A.TIC: MISSING \\x28no",
       {.path = "A.TIC", .verdict = "MISSING", .name = Whole("(no")}},
      {"a missing name cut after a comma",
       {},
       "A.TIC",
       "FILE " + n254 + ",x\r\n",
       "A.TIC: MISSING " + n254 + "\\x2C...(256 bytes)",
       {.path = "A.TIC", .verdict = "MISSING", .name = SplitField{n254 + ",", 256}}},
      {"a name of another size",
       {"(x),"},
       "A.TIC",
       "FILE (x),\r\nSize 12\r\n",
       "A.TIC: SIZE \\x28x\\x29\\x2C 9 (TIC says 12)",
       {.path = "A.TIC", .verdict = "SIZE", .name = Whole("(x),"), .have = "9", .want = "12"}},
      {"a name being written",
       {"a,(b)"},
       "A.TIC",
       "FILE a,(b)\r\n",
       "A.TIC: CHANGING a\\x2C\\x28b\\x29",
       {.path = "A.TIC", .verdict = "CHANGING", .name = Whole("a,(b)")},
       Setup::kDataHeldForWriting},
      {"a name that may not be read",
       {"none"},
       "A.TIC",
       "FILE none\r\n",
       "A.TIC: FAILED Cannot read \\x6Eone (error 005)",
       {.path = "A.TIC",
        .verdict = "FAILED",
        .name = Whole("none"),
        .text = "Cannot read ",
        .error = "005"},
       Setup::kUnreadableData},
      // "x" is the copy's text, CRC-32 8CDC1683.
      {"a name and its renamed copy made of the lines' parts",
       {"(x),"},
       "A.TIC",
       "FILE (x),\r\nCRC 8cdc1683\r\n",
       "A.TIC: RENAMED \\x28x\\x29\\x2C \\x28x\\x29\\x2C.1",
       {.path = "A.TIC", .verdict = "RENAMED", .name = Whole("(x),"), .copy = Whole("(x),.1")},
       Setup::kNone,
       {},
       {{"(x),.1", "x"}}},
      // The PATH keeps its own rules: only the name after the text is escaped.
      {"a read-only TIC file named like the lines' parts",
       {},
       "(old -, x).TIC",
       "AREA X\r\nCRC 1\r\n",
       "(old -, x).TIC: FAILED Cannot rename NORKEL.TM! to \\x28old -\\x2C x\\x29.TIC",
       {.path = "(old -, x).TIC",
        .verdict = "FAILED",
        .name = Whole("(old -, x).TIC"),
        .text = "Cannot rename NORKEL.TM! to "},
       Setup::kReadOnlyTic},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.setup == Setup::kUnreadableData && SkipRow(row.what, OrdinaryUserMissing())) continue;
    ScratchDir dir;
    for (const std::string& name : row.data) dir.Write(name, "123456789");
    for (const auto& [name, bytes] : row.others) dir.Write(name, bytes);
    dir.Write(row.ticName, row.tic);
    int writer = -1;
    if (row.setup == Setup::kReadOnlyTic) chmod(dir.Join(row.ticName).c_str(), 0444);
    if (row.setup == Setup::kUnreadableData) {
      chmod(dir.Join(row.data[0]).c_str(), 0);
      OrdinaryUserMayWrite(dir);
    }
    if (row.setup == Setup::kDataHeldForWriting) {
      writer = open(dir.Join(row.data[0]).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(writer, 0);
    }
    std::vector<std::string> args = row.args;
    args.push_back("--log=-");
    RunResult run =
        RunNorkel({.dir = dir.path(),
                   .args = args,
                   .user = row.setup == Setup::kUnreadableData ? OrdinaryUser() : std::nullopt});
    if (writer >= 0) close(writer);
    EXPECT_EQ(run.status, row.setup == Setup::kUnreadableData ? 5 : 0);
    EXPECT_EQ(run.out, row.line + "\n");
    EXPECT_EQ(SplitReportLine(run.out.substr(0, run.out.find('\n'))), row.split);
  }
}

// A line that would be some 7000 bytes long: at most 4000 with its time
// stamp and line end, each list cut after whole items, with the count of
// those left out, and the same text in the log and on standard output.
TEST(Report, LongLineStaysWithinOnePipeWrite) {
  constexpr std::size_t kFileLines = 400;
  ScratchDir dir, copy, logs;
  std::string tic;
  for (std::size_t i = 0; i < kFileLines; ++i) tic += "FILE A.ZIP\r\nCRC 1\r\n";
  for (const ScratchDir* d : {&dir, &copy}) {
    d->Write("A.ZIP", "123456789");
    d->Write("A.TIC", tic);
  }
  RunResult check = RunNorkel({.dir = dir.path(), .args = {"--check"}});
  EXPECT_EQ(check.status, 65);
  RunResult run = RunNorkel({.dir = copy.path(), .args = {"--log=" + logs.Join("log")}});
  EXPECT_EQ(run.status, 0);
  const std::string logged = logs.Read("log");
  ASSERT_GT(logged.size(), 20u);
  EXPECT_LE(logged.size(), 4000u);
  EXPECT_EQ(logged.substr(20), "A.TIC: FIXED" + check.out.substr(12));

  const std::optional<ReportSplit> split =
      SplitReportLine(check.out.substr(0, check.out.size() - 1));
  ASSERT_TRUE(split) << check.out;
  EXPECT_EQ(split->verdict, "WRONG");
  EXPECT_GT(split->items.size(), 100u) << check.out;
  EXPECT_GT(split->itemsLeftOut, 0u) << check.out;
  EXPECT_EQ(split->items.size() + split->itemsLeftOut, kFileLines) << check.out;
  EXPECT_GT(split->oldsLeftOut, 0u) << check.out;
  EXPECT_EQ(split->olds.size() + split->oldsLeftOut, kFileLines) << check.out;
  for (const SplitItem& item : split->items)
    EXPECT_EQ(item, (SplitItem{Whole("A.ZIP"), "CBF43926"}));
  for (const SplitOld& old : split->olds) EXPECT_EQ(old, OldValue("1"));
}

}  // namespace
