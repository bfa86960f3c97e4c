// The command line, end to end: the built binary started with arguments in a
// scratch directory that holds a TIC file with a wrong CRC line, so a run that
// should not have started shows in that file as well as on the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"

namespace {

const std::string kTic = "File A.ZIP\r\nCRC 0\r\n";
const std::string kTryHelp = "Try 'norkel --help'.\n";
const std::string kVersion = "norkel " NORKEL_VERSION "\n";

// A TIC file whose CRC line is wrong and the data file it names, in dir.
void PutWrongTic(const ScratchDir& dir, const std::string& sub = "") {
  const std::string prefix = sub.empty() ? "" : sub + "/";
  if (!sub.empty()) dir.MakeDir(sub);
  dir.Write(prefix + "A.TIC", kTic);
  dir.Write(prefix + "A.ZIP", "123456789");
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string HelpText() {
  ScratchDir dir;
  return RunNorkel({.dir = dir.path(), .args = {"--help"}}).out;
}

TEST(CommandLine, HelpTellsUsageOptionsAndManualPage) {
  const std::string help = HelpText();
  EXPECT_EQ(help.rfind("Usage: norkel [OPTION]... [DIRECTORY|FILE]...\n", 0), 0u) << help;
  for (const char* part :
       {"-q, --quiet", "-v, --verbose", "-l, --log=FILE", "-n, --check, --dry-run",
        "--wait=SECONDS", "--fix-size",
        "-h, --help", "-V, --version", "  --  ", "DIAGNOSTICS in 'man norkel'",
        "'man norkel' tells the rest", "MIT licence; see LICENSE."})
    EXPECT_NE(help.find(part), std::string::npos) << part << " missing from:\n" << help;
  EXPECT_EQ(help.back(), '\n');
}

struct UsageCase {
  std::vector<std::string> args;  // "@" is the scratch directory's path
  int status;
  std::string out;  // "<help>" is the text of --help
  std::string err;  // every "@" is the scratch directory's path
};

// None of these runs the program, so the scratch directory stays as it was.
const UsageCase kUsageCases[] = {
    {{"-h"}, 0, "<help>", ""},
    {{"--help"}, 0, "<help>", ""},
    {{"-V"}, 0, kVersion, ""},
    {{"--version"}, 0, kVersion, ""},
    {{"@", "-V"}, 0, kVersion, ""},
    {{"A", "B", "--help"}, 0, "<help>", ""},
    {{"--help", "--foo"}, 0, "<help>", ""},
    {{"-Vx"}, 0, kVersion, ""},
    {{"-x"}, 64, "", "norkel: invalid option -- 'x'\n" + kTryHelp},
    {{"-xV"}, 64, "", "norkel: invalid option -- 'x'\n" + kTryHelp},
    {{"-odd-dir"}, 64, "", "norkel: invalid option -- 'o'\n" + kTryHelp},
    {{"@", "-qx"}, 64, "", "norkel: invalid option -- 'x'\n" + kTryHelp},
    {{"-qh"}, 0, "<help>", ""},
    {{"--foo"}, 64, "", "norkel: unrecognized option '--foo'\n" + kTryHelp},
    {{"--foo", "--help"}, 64, "", "norkel: unrecognized option '--foo'\n" + kTryHelp},
    // Long options are never abbreviated.
    {{"--vers"}, 64, "", "norkel: unrecognized option '--vers'\n" + kTryHelp},
    {{"--qu"}, 64, "", "norkel: unrecognized option '--qu'\n" + kTryHelp},
    {{"--lo=x"}, 64, "", "norkel: unrecognized option '--lo=x'\n" + kTryHelp},
    {{"--help=yes"}, 64, "", "norkel: option '--help' doesn't allow an argument\n" + kTryHelp},
    {{"--quiet=1"}, 64, "", "norkel: option '--quiet' doesn't allow an argument\n" + kTryHelp},
    {{"@", "--log"}, 64, "", "norkel: option '--log' requires an argument\n" + kTryHelp},
    {{"@", "-ql"}, 64, "", "norkel: option requires an argument -- 'l'\n" + kTryHelp},
    // Help and version are found as they come, a usage error anywhere.
    {{"--check", "--log=x", "--foo"}, 64, "", "norkel: unrecognized option '--foo'\n" + kTryHelp},
    {{"-nlx", "-V"}, 0, kVersion, ""},
    // --wait takes a whole number of seconds that fits 32 bits, and has no letter.
    {{"--wait=4294967295", "--wait", "0", "-V"}, 0, kVersion, ""},
    {{"--wait=x"}, 64, "", "norkel: invalid argument 'x' for '--wait'\n" + kTryHelp},
    {{"--wait="}, 64, "", "norkel: invalid argument '' for '--wait'\n" + kTryHelp},
    {{"--wait=-1"}, 64, "", "norkel: invalid argument '-1' for '--wait'\n" + kTryHelp},
    {{"--wait=+5"}, 64, "", "norkel: invalid argument '+5' for '--wait'\n" + kTryHelp},
    {{"--wait= 5"}, 64, "", "norkel: invalid argument ' 5' for '--wait'\n" + kTryHelp},
    {{"--wait=1.5"}, 64, "", "norkel: invalid argument '1.5' for '--wait'\n" + kTryHelp},
    {{"--wait=4294967296"},
     64,
     "",
     "norkel: invalid argument '4294967296' for '--wait'\n" + kTryHelp},
    {{"--wait", "-V"}, 64, "", "norkel: invalid argument '-V' for '--wait'\n" + kTryHelp},
    {{"--wait=x", "--help"}, 64, "", "norkel: invalid argument 'x' for '--wait'\n" + kTryHelp},
    {{"--help", "--wait=x"}, 0, "<help>", ""},
    {{"@", "--wait"}, 64, "", "norkel: option '--wait' requires an argument\n" + kTryHelp},
    {{"--wai=1"}, 64, "", "norkel: unrecognized option '--wai=1'\n" + kTryHelp},
    {{"-w1"}, 64, "", "norkel: invalid option -- 'w'\n" + kTryHelp},
    // The log is opened before the banner, and stops the run before it begins.
    {{"--log=@/none/norkel.log", "@"},
     3,
     "",
     "norkel: @/none/norkel.log: No such file or directory\n"},
    {{"-l", "@/A.ZIP/log"}, 3, "", "norkel: @/A.ZIP/log: Not a directory\n"},
};

TEST(CommandLine, OptionsAndUsageErrorsTouchNothing) {
  const std::string help = HelpText();
  for (const UsageCase& c : kUsageCases) {
    ScratchDir dir;
    PutWrongTic(dir);
    std::vector<std::string> args;
    std::string shown;
    for (const std::string& a : c.args) {
      args.push_back(a == "@" ? dir.path() : Replace(a, "@", dir.path()));
      shown += " '" + a + "'";
    }
    SCOPED_TRACE("norkel" + shown);
    RunResult r = RunNorkel({.dir = dir.path(), .args = args});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out == "<help>" ? help : c.out);
    EXPECT_EQ(r.err, Replace(c.err, "@", dir.path()));
    EXPECT_EQ(dir.Read("A.TIC"), kTic);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.TIC", "A.ZIP"}));
  }
}

// norkel DIR from elsewhere against cd DIR && norkel on an identical copy:
// the same console, status and files, and the TIC in DIR is put right while
// the one in the current directory is left alone.
TEST(CommandLine, DirectoryArgumentRunsAsIfChangedInto) {
  ScratchDir given, changedInto;
  PutWrongTic(given);
  PutWrongTic(given, "in");
  PutWrongTic(changedInto);
  RunResult byArgument = RunNorkel({.dir = given.path(), .args = {"in"}});
  RunResult byCd = RunNorkel({.dir = changedInto.path()});
  EXPECT_EQ(byArgument.status, 0) << byArgument.err;
  EXPECT_EQ(byArgument.status, byCd.status);
  EXPECT_EQ(byArgument.out, byCd.out);
  EXPECT_EQ(byArgument.err, byCd.err);
  const std::string rewritten = given.Read("in/A.TIC");
  EXPECT_NE(rewritten.find("CBF43926"), std::string::npos) << rewritten;
  EXPECT_EQ(rewritten, changedInto.Read("A.TIC"));
  EXPECT_EQ(given.Read("A.TIC"), kTic);
}

TEST(CommandLine, DoubleDashTakesADirectoryThatLooksLikeAnOption) {
  ScratchDir dir;
  PutWrongTic(dir, "-odd-dir");
  RunResult r = RunNorkel({.dir = dir.path(), .args = {"--", "-odd-dir"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(StatusLine("A.TIC")), std::string::npos) << r.err;
  EXPECT_NE(dir.Read("-odd-dir/A.TIC").find("CBF43926"), std::string::npos);
}

// Permission is only ever denied to an ordinary user, so the run drops to one.
TEST(CommandLine, DirectoryWithoutSearchPermissionIsAccessDenied) {
  NEEDS(UserMissing(kNobody));
  ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  PutWrongTic(dir, "locked");
  chmod(dir.Join("locked").c_str(), 0700);

  // The scratch directory itself is open to the user: only "locked" is shut.
  RunResult open = RunNorkel({.dir = dir.path(), .args = {dir.path()}, .user = kNobody});
  EXPECT_EQ(open.status, 0) << open.err;
  EXPECT_NE(open.err.find("No *.TIC files found."), std::string::npos) << open.err;

  RunResult r =
      RunNorkel({.dir = dir.path(), .args = {"-q", dir.Join("locked")}, .user = kNobody});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot read this directory (error 005)\n");
  EXPECT_EQ(dir.Read("locked/A.TIC"), kTic);
}

}  // namespace
