// The console on a terminal, end to end: TERM=dumb takes every escape
// sequence away (colours and cursor moves) and leaves the text as it is.
#include <gtest/gtest.h>

#include <string>

#include "support/norkel_run.h"
#include "support/std_regex.h"
#include "support/terminal_run.h"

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

}  // namespace
