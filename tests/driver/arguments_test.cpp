// The words after the options, end to end: directories and TIC files mixed,
// a TIC file whose directory is named too, a file that is no TIC file, a
// directory that is not there among others; and where the report lines go
// for a check, a log and -v.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/norkel_run.h"
#include "support/report_split.h"

namespace {

const std::string kWrong = "File A.ZIP\r\nCrc x\r\n";
const std::string kFixed = "File A.ZIP\r\nCRC CBF43926\r\n";
const std::string kFixedLine = ": FIXED A.ZIP CBF43926 (old x)\n";

// A.TIC here, B.TIC and C.TIC in "in", D.TIC in "other", all wrong.
void MakeInbounds(const ScratchDir& dir) {
  for (const char* sub : {"in", "other"}) dir.MakeDir(sub);
  for (const char* name : {"A.ZIP", "in/A.ZIP", "other/A.ZIP"}) dir.Write(name, "123456789");
  for (const char* name : {"A.TIC", "in/B.TIC", "in/C.TIC", "other/D.TIC"}) dir.Write(name, kWrong);
  dir.Write("in/NOTE.TXT", "no TIC file");
}

TEST(Arguments, DirectoriesAndTicFilesMixed) {
  const std::vector<std::string> all = {"A.TIC", "in/B.TIC", "in/C.TIC", "other/D.TIC"};
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> fixed;  // the TIC files rewritten
    std::string lines;               // the report lines, in the order of the parts
    int status;
  };
  const Row rows[] = {
      {"a TIC file alone", {"in/B.TIC"}, {"in/B.TIC"}, "in/B.TIC" + kFixedLine, 0},
      {"a TIC file of the current directory", {"A.TIC"}, {"A.TIC"}, "A.TIC" + kFixedLine, 0},
      {"TIC files of one directory, in the order given",
       {"in/C.TIC", "in/B.TIC", "in/C.TIC"},
       {"in/B.TIC", "in/C.TIC"},
       "in/C.TIC" + kFixedLine + "in/B.TIC" + kFixedLine,
       0},
      {"a TIC file and a directory",
       {"in/B.TIC", "other"},
       {"in/B.TIC", "other/D.TIC"},
       "in/B.TIC" + kFixedLine + "other/D.TIC" + kFixedLine,
       0},
      {"a TIC file done with its directory, named after it",
       {"in/B.TIC", "other", "in"},
       {"in/B.TIC", "in/C.TIC", "other/D.TIC"},
       "other/D.TIC" + kFixedLine + "in/B.TIC" + kFixedLine + "in/C.TIC" + kFixedLine,
       0},
      {"a file that is no TIC file",
       {"in/NOTE.TXT", "other"},
       {"other/D.TIC"},
       "in/NOTE.TXT: FAILED Not a TIC file (error 002)\nother/D.TIC" + kFixedLine,
       2},
      {"a TIC file that is not there",
       {"in/GONE.TIC", "in/B.TIC"},
       {"in/B.TIC"},
       "in/GONE.TIC: FAILED Not a TIC file (error 002)\nin/B.TIC" + kFixedLine,
       2},
      {"a directory that is not there among others",
       {"other", "missing", "in/B.TIC"},
       {"other/D.TIC", "in/B.TIC"},
       "other/D.TIC" + kFixedLine + "missing: FAILED Cannot read this directory (error 003)\n" +
           "in/B.TIC" + kFixedLine,
       3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    MakeInbounds(dir);
    std::vector<std::string> args = {"--log=-"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = RunNorkel({.dir = dir.path(), .args = args});
    EXPECT_EQ(r.status, row.status);
    // Within a directory the listing's order: "in" sorted for the table.
    std::string out = r.out;
    const std::string b = "in/B.TIC" + kFixedLine, c = "in/C.TIC" + kFixedLine;
    if (row.args.back() == "in" && out.find(c + b) != std::string::npos)
      out.replace(out.find(c + b), c.size() + b.size(), b + c);
    EXPECT_EQ(out, row.lines);
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_TRUE(SplitReportLine(out.substr(at, end - at))) << out.substr(at, end - at);
    for (const std::string& tic : all) {
      const bool fixed = std::find(row.fixed.begin(), row.fixed.end(), tic) != row.fixed.end();
      EXPECT_EQ(dir.Read(tic), fixed ? kFixed : kWrong) << tic;
    }
  }
}

// Each part of several begins with its directory; a file that is no TIC file
// is told behind its status line, and under -q behind its name.
TEST(Arguments, ConsoleOfSeveralParts) {
  ScratchDir dir;
  MakeInbounds(dir);
  RunResult r = RunNorkel({.dir = dir.path(), .args = {"in/NOTE.TXT", "missing"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ConsoleAfterBanner(r.err),
            "Directory: in\r\n" + StatusLine("NOTE.TXT") + kSquare +
                " Not a TIC file (error 002)\r\n\n\r\r\n" + "Directory: missing\r\n\r" + kSquare +
                " Cannot read this directory (error 003)\r\n" + kClosingLines);
  RunResult quiet = RunNorkel({.dir = dir.path(), .args = {"-q", "in/NOTE.TXT", "missing"}});
  EXPECT_EQ(quiet.err,
            "Directory: in\nNOTE.TXT: Not a TIC file (error 002)\nDirectory: missing\n"
            "Cannot read this directory (error 003)\n");
}

// Where the lines go: a check to standard output, or to its log, time-stamped;
// -v to standard output besides the log, once with --log=-, and with -q the
// console says nothing.
TEST(Arguments, WhereTheReportLinesGo) {
  struct Row {
    const char* what;
    std::vector<std::string> args;  // "@" is the log's path
    std::string out;                // standard output
    std::string logged;             // the log's lines, without their time
    bool quiet;
    int status;
    bool fixed;
  };
  const std::string fixedLine = "A.TIC" + kFixedLine;
  const std::string wrongLine = "A.TIC: WRONG A.ZIP CBF43926 (old x)\n";
  const Row rows[] = {
      {"--dry-run is --check", {"--dry-run"}, wrongLine, "", false, 65, false},
      {"--check with a log", {"--check", "--log=@"}, "", wrongLine, false, 65, false},
      {"-v", {"-v"}, fixedLine, "", false, 0, true},
      {"-v with a log", {"-v", "--log=@"}, fixedLine, fixedLine, false, 0, true},
      {"-v with --log=-", {"-v", "--log=-"}, fixedLine, "", false, 0, true},
      {"-v with -q", {"-qv"}, fixedLine, "", true, 0, true},
      {"-v with a check", {"-nv"}, wrongLine, "", false, 65, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir, logs;
    dir.Write("A.ZIP", "123456789");
    dir.Write("A.TIC", kWrong);
    std::vector<std::string> args;
    for (const std::string& a : row.args)
      args.push_back(a == "--log=@" ? "--log=" + logs.Join("log") : a);
    RunResult r = RunNorkel({.dir = dir.path(), .args = args});
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    std::string logged;
    if (logs.Exists("log")) {
      const std::string log = logs.Read("log");
      for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1)
        logged += log.substr(at + 20, log.find('\n', at) + 1 - at - 20);
    }
    EXPECT_EQ(logged, row.logged);
    if (row.quiet) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(StatusLine("A.TIC")), std::string::npos);
    }
    EXPECT_EQ(dir.Read("A.TIC"), row.fixed ? kFixed : kWrong);
  }
}

}  // namespace
