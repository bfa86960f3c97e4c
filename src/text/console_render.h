// The console as a DOS screen shows it, rendered into the bytes a terminal or
// a log receives. The console keeps its own cursor column (1 to 80) and
// renders every byte the same way whatever the target: in the program's own
// text CR and LF act, every other byte (BEL and BS included) shows as its
// code page 437 glyph in UTF-8, and so does every byte of a text shown as
// glyphs; column 80 wraps at once, unless the console shows plain lines.
// Only on a terminal that takes escapes (TERM is not "dumb") are the column
// after LF and the colour attribute sent as escapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/console_piece.h"

// The attribute the console starts with and is left in: light grey on black.
constexpr std::uint8_t kDefaultAttribute = 7;

struct ConsoleRender {
  std::uint8_t column = 1;
  bool terminalMode = false;
  bool escapes = false;                        // terminal mode, and TERM is not "dumb"
  bool colourEnabled = false;                  // escapes, and NO_COLOR unset or empty
  bool plainLines = false;                     // LF returns to column 1, no wrap at column 80
  std::uint8_t attribute = kDefaultAttribute;  // the attribute the next byte is shown in
  std::uint8_t shownAttribute = kDefaultAttribute;
  bool colourSent = false;
};

// Room that rendering count input bytes may need.
constexpr std::size_t ConsoleRenderRoom(std::size_t count) {
  return 16 + 6 * count;
}

// Renders bytes for the target into out and returns the number of bytes made.
std::size_t RenderConsoleBytes(ConsoleRender& render, const unsigned char* bytes, std::size_t count,
                               ConsoleText kind, char* out);

// Room for the rendering of one console write.
constexpr std::size_t kConsoleWriteRoom = ConsoleRenderRoom(kConsoleWriteMax * kConsolePiecesMax);

// Renders the pieces of one console write (at most kConsolePiecesMax, each
// cut to kConsoleWriteMax bytes) into out, which has kConsoleWriteRoom bytes;
// returns the number of bytes made.
std::size_t RenderConsolePieces(ConsoleRender& render, const ConsolePiece* pieces,
                                std::size_t count, char* out);

// The SGR escape for an attribute, written to out (room for 16); returns its length.
std::size_t RenderColourEscape(std::uint8_t attribute, char* out);
