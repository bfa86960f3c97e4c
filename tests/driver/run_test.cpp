// The whole run as a user sees it: the built binary in a scratch directory,
// started without a controlling terminal, so the console is standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/terminal_run.h"
#include "support/traced_run.h"

namespace {

// Status lines of a run whose TIC files all leave the cursor in column 20: the
// first clear starts in column 1, every later one wraps from column 20.
std::string StatusLinesFromColumn20(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    s += i == 0 ? std::string(79, ' ') + "\r"
                : std::string(61, ' ') + "\r\n" + std::string(18, ' ') + "\r";
    s += FoundText(names[i]);
  }
  return s;
}

TEST(Run, NoTicFiles) {
  ScratchDir dir;
  dir.Write("README.TXT", "not a tic\r\n");
  RunResult r = RunNorkel({.dir = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ConsoleAfterBanner(r.err), "No *.TIC files found.\r\n" + kClosingLines);
}

TEST(Run, BannerBytesAndNoticeLine) {
  ScratchDir dir;
  RunResult r = RunNorkel({.dir = dir.path()});
  const std::string head = "\n\r" + kBannerTitle + "\r\n";
  ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
  std::size_t end = r.err.find("\n\r\r\n", head.size());
  ASSERT_NE(end, std::string::npos);
  std::string notice = r.err.substr(head.size(), end - head.size());
  EXPECT_FALSE(notice.empty());
  EXPECT_LT(notice.size(), 80u);
  for (char c : notice) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "notice byte " << int(c);
}

TEST(Run, StatusLinesInDirectoryOrderWithPaddedNames) {
  ScratchDir dir;
  // Names longer than an 8.3 name are shown whole, up to the 255 bytes a
  // name may have.
  const std::set<std::string> tics = {"A.TIC",
                                      "LONGNAME.TIC",
                                      "VERYLONGNAME.TIC",
                                      "lower.tic",
                                      "Mixed.Tic",
                                      "abcdefgh1.tic",
                                      "RO.TIC",
                                      std::string(36, 'n') + ".TIC",
                                      std::string(196, 'L') + ".TIC"};
  for (const std::string& name : tics) dir.Write(name, "AREA TEST\r\n");
  dir.Write("RO.TIC", "CRC 1\r\nAREA TEST\r\n");
  chmod(dir.Join("RO.TIC").c_str(), 0444);
  // Not collected: hidden, directory, FIFO, other extension, and symbolic
  // links, dangling or to a secret or to a read-only TIC.
  dir.Write(".HIDDEN.TIC", "x\r\n");
  dir.MakeDir("SUBDIR.TIC");
  mkfifo(dir.Join("PIPE.TIC").c_str(), 0644);
  dir.Write("A.TICX", "x\r\n");
  symlink("nowhere", dir.Join("GONE.TIC").c_str());
  ScratchDir elsewhere;
  elsewhere.Write("secret", "CRC 1\r\npassword\r\n");
  symlink(elsewhere.Join("secret").c_str(), dir.Join("LEAK.TIC").c_str());
  symlink("RO.TIC", dir.Join("LINK.TIC").c_str());

  RunResult r = RunNorkel({.dir = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> order = InDirectoryOrder(dir, tics);
  ASSERT_EQ(order.size(), tics.size());
  // RO.TIC cannot be replaced: its status line carries the rename message.
  std::string expected;
  for (const std::string& name : order) {
    expected += StatusLine(name);
    if (name == "RO.TIC") expected += kSquare + " Cannot rename NORKEL.TM! to RO.TIC\r\n";
  }
  EXPECT_EQ(ConsoleAfterBanner(r.err), Wrapped(expected) + kClosingLines);
  struct stat st;
  ASSERT_EQ(lstat(dir.Join("LEAK.TIC").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "a linked TIC name is left alone";
  EXPECT_EQ(elsewhere.Read("secret"), "CRC 1\r\npassword\r\n");
  EXPECT_EQ(dir.Read("RO.TIC"), "CRC 1\r\nAREA TEST\r\n");
}

TEST(Run, EveryTicFileIsProcessed) {
  for (int files : {150, 1000}) {
    ScratchDir dir;
    std::set<std::string> names;
    for (int i = 0; i < files; ++i) {
      std::string name = "F" + std::to_string(i) + ".TIC";
      names.insert(name);
      dir.Write(name, "CRC 1\r\n");  // dropped when the file is processed
    }
    RunResult r = RunNorkel({.dir = dir.path()});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> order = InDirectoryOrder(dir, names);
    EXPECT_EQ(ConsoleAfterBanner(r.err), StatusLinesFromColumn20(order) + kClosingLines) << files;
    int rewritten = 0;
    for (const std::string& name : names) rewritten += dir.Read(name).empty() ? 1 : 0;
    EXPECT_EQ(rewritten, files);
  }
}

// The signals come while strace holds the run in the middle of a CRC.
TEST(Run, BreakKeyEndsTheRunAtTheNextConsoleWrite) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  MakeBigPayloadRun(dir.path());
  StoppedInPayload run({.dir = dir.path()}, dir.Join("BIG.DAT"));
  ASSERT_TRUE(run.WaitUntilStopped()) << run.Log();
  ASSERT_TRUE(run.SignalProgram(SIGINT));
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 255);
  ASSERT_GE(r.err.size(), 4u);
  EXPECT_EQ(r.err.substr(r.err.size() - 4), "^C\r\n");
  EXPECT_EQ(r.err.find("Error"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

TEST(Run, InterruptRequestEndsTheRunAtOnce) {
  NEEDS(StraceMissing());
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    ScratchDir dir;
    MakeBigPayloadRun(dir.path());
    StoppedInPayload run({.dir = dir.path()}, dir.Join("BIG.DAT"));
    ASSERT_TRUE(run.WaitUntilStopped()) << run.Log();
    ASSERT_TRUE(run.SignalProgram(sig));
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 255) << sig;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("^C"), std::string::npos);
  }
}

TEST(Run, ColoursReachTheTerminalAndNothingReachesStandardError) {
  ScratchDir dir;
  dir.Write("A.TIC", "AREA X\r\n");
  // TERM=dumb, which a caller may hand on, would rightly take the colours away.
  TerminalRun coloured =
      RunOnTerminal({.dir = dir.path(), .environment = {"NO_COLOR", "TERM=xterm"}});
  EXPECT_EQ(coloured.status, 0);
  const std::string& screen = coloured.screen;
  std::size_t title = screen.find("\x1b[0;93m");
  std::size_t notice = screen.find("\x1b[0;96m");
  std::size_t plain = screen.find("\x1b[0m");
  ASSERT_NE(title, std::string::npos) << screen;
  EXPECT_LT(title, screen.find(kBannerTitle));
  ASSERT_NE(notice, std::string::npos);
  EXPECT_GT(notice, screen.find(kBannerTitle));
  ASSERT_NE(plain, std::string::npos);
  EXPECT_LT(plain, screen.find("Found: "));
  EXPECT_NE(screen.rfind("\x1b[0m"), plain) << "colours restored at the end";
  EXPECT_EQ(coloured.err, "");

  TerminalRun uncoloured =
      RunOnTerminal({.dir = dir.path(), .environment = {"NO_COLOR=1", "TERM=xterm"}});
  EXPECT_EQ(uncoloured.status, 0);
  const std::string& plainScreen = uncoloured.screen;
  EXPECT_NE(plainScreen.find("Found: A.TIC"), std::string::npos);
  EXPECT_EQ(plainScreen.find("\x1b[0"), std::string::npos) << "NO_COLOR set";
}

// Bytes of a TIC name or line that a terminal would act on (the bell, a step
// back over what is shown) reach it as their code page 437 glyphs.
TEST(Run, BellAndBackspaceReachTheTerminalAsGlyphs) {
  const std::string bell = "\x07", backspace = "\x08";
  const std::string bullet = "\u2022", inverseBullet = "\u25D8";
  ScratchDir dir;
  dir.Write("A.TIC", "File A" + bell + "B" + backspace + "C.ZIP\r\n");
  dir.Write("B" + bell + backspace + ".TIC", "Area X\r\n");
  const std::string screen =
      RunOnTerminal({.dir = dir.path(), .environment = {"NO_COLOR=1"}}).screen;
  EXPECT_NE(screen.find(" -> A" + bullet + "B" + inverseBullet + "C.ZIP (not found!)"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Found: B" + bullet + inverseBullet + ".TIC"), std::string::npos) << screen;
  EXPECT_EQ(screen.find_first_of(bell + backspace), std::string::npos);
}

}  // namespace
