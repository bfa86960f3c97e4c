// The console on a terminal, end to end: TERM=dumb takes every escape
// sequence away (colours and cursor moves) and leaves the text as it is, and
// Ctrl-C shows as "^C" once, whether the terminal echoed it or not.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/poll.h"
#include "support/std_regex.h"
#include "support/terminal_run.h"
#include "support/traced_run.h"

namespace {

TEST(Terminal, DumbTerminalGetsNoEscapeSequences) {
  ScratchDir dir;
  // No FILE line: the status line ends in column 20, where the line feed of
  // the closing lines would leave a terminal's cursor in column 1.
  dir.Write("C.TIC", "AREA X\r\nCRC 1\r\n");
  TerminalRun xterm = RunOnTerminal(
      {.dir = dir.path(), .args = {"--check"}, .environment = {"TERM=xterm", "NO_COLOR"}});
  EXPECT_EQ(xterm.status, 65);
  EXPECT_NE(xterm.screen.find("\x1b[0;93m"), std::string::npos) << "colours";
  EXPECT_NE(xterm.screen.find("\n\x1b[20G"), std::string::npos) << "the cursor column";

  TerminalRun dumb = RunOnTerminal(
      {.dir = dir.path(), .args = {"--check"}, .environment = {"TERM=dumb", "NO_COLOR"}});
  EXPECT_EQ(dumb.status, 65);
  EXPECT_EQ(dumb.screen.find('\x1b'), std::string::npos) << dumb.screen;
  const std::regex escape("\x1b\\[[0-9;]*[A-Za-z]");
  EXPECT_EQ(dumb.screen, std::regex_replace(xterm.screen, escape, ""));
  EXPECT_EQ(dumb.out, "C.TIC: WRONG (old 1)\n");
  EXPECT_EQ(dumb.err, "");
}

// What is left of the screen once the first copy of echo is taken out of
// it, or "<no echo>" and the screen when it holds none.
std::string WithoutEcho(const std::string& screen, const std::string& echo) {
  const std::size_t at = screen.find(echo);
  if (at == std::string::npos) return "<no echo>" + screen;
  return screen.substr(0, at) + screen.substr(at + echo.size());
}

// Whether the signal has been sent to the process and waits to be taken
// (/proc's masks of the signals pending for the thread and the process).
bool Pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    if ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0) return true;
  }
  return false;
}

// The terminal's echo comes when the key is typed, and the run's own text
// when it takes the key: the test looks at each, not at their order. The key
// comes while strace holds the run in the middle of a CRC.
TEST(Terminal, CtrlCShowsOnce) {
  NEEDS(StraceMissing());
  enum class Key { kTyped, kKill };
  struct Row {
    const char* what;
    TerminalModes modes;
    Key key;
    std::string echo;   // what the terminal shows of its own, "" for nothing
    std::string shown;  // what the run writes for the key, with its line end
  };
  const Row rows[] = {
      {"typed, the terminal echoing ^C", {true, true, true}, Key::kTyped, "^C", "\r\n"},
      {"sent by kill, the terminal echoing ^C", {true, true, true}, Key::kKill, "", "^C\r\n"},
      {"typed, the terminal echoing the byte", {true, true, false}, Key::kTyped, "\x03", "^C\r\n"},
      {"typed, the terminal echoing nothing", {true, false, false}, Key::kTyped, "", "^C\r\n"},
  };
  for (const Row& row : rows) {
    for (bool quiet : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (quiet ? ", -q" : ", full console"));
      ScratchDir dir, logs;
      MakeBigPayloadRun(dir.path());
      NorkelCall call = {.dir = dir.path(), .environment = {"TERM=dumb"}};
      if (quiet) call.args = {"-q"};
      const std::string big = std::filesystem::canonical(dir.Join("BIG.DAT")).string();
      StartedTerminalRun run(
          WithStrace(call, logs.Join("log"), "read", {"read:signal=SIGSTOP:when=2"}, {big}),
          row.modes);
      auto log = [&logs] { return logs.Exists("log") ? logs.Read("log") : ""; };
      ASSERT_TRUE(PollUntil([&] { return CountStops(log()) >= 1; }, [&] { return run.Ended(); }))
          << log();
      // The program, not strace, which leads the terminal's session.
      const pid_t program = TracedProgram(log());
      ASSERT_GT(program, 0) << log();
      if (row.key == Key::kTyped) {
        run.Type("\x03");
      } else {
        ASSERT_EQ(kill(program, SIGINT), 0);
      }
      // A key typed reaches the terminal's driver, which sends the signal in
      // a moment of its own: the run goes on only once the signal waits for
      // it, or strace has seen it come.
      ASSERT_TRUE(PollUntil(
          [&] {
            return Pending(program, SIGINT) || log().find("--- SIGINT ") != std::string::npos;
          },
          [&] { return run.Ended(); }))
          << log();
      TerminalRun r = run.ContinueToEnd();
      EXPECT_EQ(r.status, 255);
      const std::string screen = row.echo.empty() ? r.screen : WithoutEcho(r.screen, row.echo);
      if (quiet) {
        EXPECT_EQ(screen, row.shown);
      } else {
        const std::string end = " -> BIG.DAT" + row.shown;
        EXPECT_EQ(screen.substr(screen.size() < end.size() ? 0 : screen.size() - end.size()), end)
            << screen;
      }
      EXPECT_EQ(r.screen.find("^C"), r.screen.rfind("^C")) << "one ^C: " << r.screen;
    }
  }
}

}  // namespace
