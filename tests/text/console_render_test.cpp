#include "text/console_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Render(ConsoleRender& r, const std::string& in,
                   ConsoleText kind = ConsoleText::Controls) {
  std::vector<char> out(ConsoleRenderRoom(in.size()));
  std::size_t n = RenderConsoleBytes(r, reinterpret_cast<const unsigned char*>(in.data()),
                                     in.size(), kind, out.data());
  return std::string(out.data(), n);
}

ConsoleRender Mode(bool terminal, std::uint8_t column = 1) {
  ConsoleRender r;
  r.terminalMode = terminal;
  r.escapes = terminal;
  r.colourEnabled = terminal;
  r.column = column;
  return r;
}

TEST(ConsoleRender, ControlBytesInBothModes) {
  struct Case {
    bool terminal;
    std::uint8_t column;
    std::string in, want;
    std::uint8_t columnAfter;
  } cases[] = {
      {false, 5, "\r", "\r", 1},
      {false, 5, "\n", "\n", 5},        // LF keeps the column
      {true, 5, "\n", "\n\x1b[5G", 5},  // a terminal is told the column
      {true, 1, "\n", "\n", 1},
      // BEL and BS never act: the program writes neither, and a TIC's are glyphs.
      {false, 5, "\a", "\u2022", 6},
      {false, 5, "\b", "\u25D8", 6},
      {true, 1, "\b", "\u25D8", 2},
      {false, 1, "ab\r\ncd", "ab\r\ncd", 3},
      {false, 78, "xyz", "xyz\r\n", 1},  // writing column 80 wraps at once
      {false, 79, "xyz", "xy\r\nz", 2},
      {true, 80, "\n", "\n\x1b[80G", 80},
  };
  for (const Case& c : cases) {
    ConsoleRender r = Mode(c.terminal, c.column);
    EXPECT_EQ(Render(r, c.in), c.want)
        << "terminal=" << c.terminal << " in=" << testing::PrintToString(c.in);
    EXPECT_EQ(r.column, c.columnAfter);
  }
}

TEST(ConsoleRender, TextShownAsGlyphsHasNoControls) {
  ConsoleRender r = Mode(true, 5);
  EXPECT_EQ(Render(r, "a\r\n\a\b\x1b", ConsoleText::Glyphs), "a\u266A\u25D9\u2022\u25D8\u2190");
  EXPECT_EQ(r.column, 11);
}

TEST(ConsoleRender, PlainLinesNeitherWrapNorKeepTheColumn) {
  ConsoleRender r = Mode(false, 70);
  r.plainLines = true;
  EXPECT_EQ(Render(r, std::string(20, 'x') + "\n" + "y"), std::string(20, 'x') + "\ny");
  EXPECT_EQ(r.column, 1) << "plain lines keep no column";
}

TEST(ConsoleRender, StatusClearFromColumn20Wraps) {
  ConsoleRender r = Mode(false, 20);
  EXPECT_EQ(Render(r, std::string(79, ' ') + "\r"),
            std::string(61, ' ') + "\r\n" + std::string(18, ' ') + "\r");
  EXPECT_EQ(r.column, 1);
}

TEST(ConsoleRender, Cp437Glyphs) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  } cases[] = {{'A', "A"},       {'~', "~"},       {0xFE, "\u25A0"}, {0x00, " "},
               {0xFF, "\u00A0"}, {0x1B, "\u2190"}, {0x09, "\u25CB"}, {0x1A, "\u2192"},
               {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"}, {0xDB, "\u2588"},
               {0x01, "\u263A"}, {0xE1, "\u00DF"}};
  for (const Case& c : cases) {
    ConsoleRender r = Mode(false);
    EXPECT_EQ(Render(r, std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
    EXPECT_EQ(r.column, 2);
  }
}

TEST(ConsoleRender, ColourEscapesBeforeTheNextByte) {
  struct Case {
    std::uint8_t attribute;
    const char* escape;
  } cases[] = {{14, "\x1b[0;93m"},     {11, "\x1b[0;96m"},     {7, "\x1b[0m"},
               {1, "\x1b[0;34m"},      {4, "\x1b[0;31m"},      {0x1E, "\x1b[0;93;44m"},
               {0x8C, "\x1b[0;91;5m"}, {0x70, "\x1b[0;30;47m"}};
  for (const Case& c : cases) {
    ConsoleRender r = Mode(true);
    r.shownAttribute = c.attribute == 7 ? 14 : 7;
    r.attribute = c.attribute;
    EXPECT_EQ(Render(r, "x"), std::string(c.escape) + "x") << int(c.attribute);
    EXPECT_EQ(Render(r, "y"), "y") << "sent once";
    EXPECT_TRUE(r.colourSent);
  }
}

TEST(ConsoleRender, NoEscapesWithoutColourOrTerminal) {
  ConsoleRender dumb = Mode(true, 5);
  dumb.escapes = false;
  dumb.colourEnabled = false;
  dumb.attribute = 14;
  EXPECT_EQ(Render(dumb, "x\n"), "x\n") << "a dumb terminal: no column, no colour";
  ConsoleRender noColour = Mode(true);
  noColour.colourEnabled = false;
  noColour.attribute = 14;
  EXPECT_EQ(Render(noColour, "x"), "x");
  ConsoleRender plain = Mode(false, 5);
  plain.attribute = 14;
  EXPECT_EQ(Render(plain, "x\n"), "x\n");
  EXPECT_FALSE(plain.colourSent);
}

}  // namespace
