// How console bytes reach the screen on the host. The target is the
// controlling terminal (/dev/tty), or standard error when there is none;
// standard output never receives console text. The console keeps its own
// cursor column (1 to 80) and renders every byte the same way in both modes:
// in the program's own text CR and LF act, every other byte (BEL and BS
// included) shows as its code page 437 glyph in UTF-8, and so does every byte
// of a text shown as glyphs; column 80 wraps at once. Only on a terminal that
// takes escapes (TERM is not "dumb") are the column after LF and the colour
// attribute sent as escapes. Each write reaches the target in one write call
// (completed when the target takes only a part) and never fails.
#pragma once

#include <cstddef>
#include <cstdint>

struct ConsoleRender {
  std::uint8_t column = 1;
  bool terminalMode = false;
  bool escapes = false;        // terminal mode, and TERM is not "dumb"
  bool colourEnabled = false;  // escapes, and NO_COLOR unset or empty
  std::uint8_t attribute = 7;  // the attribute the next byte is shown in
  std::uint8_t shownAttribute = 7;
  bool colourSent = false;
};

// How a write's bytes are taken: the program's own text, whose CR and LF are
// line controls, or text from outside, every byte of which is a glyph.
enum class ConsoleText { Controls, Glyphs };

// A console write is made of pieces of at most one line of text (255 bytes)
// each, the program's own and from outside, shown in one write call.
constexpr std::size_t kConsoleWriteMax = 255;
constexpr std::size_t kConsolePiecesMax = 4;

struct ConsolePiece {
  const unsigned char* bytes;
  std::size_t count;
  ConsoleText kind;
};

// Room that rendering count input bytes may need.
constexpr std::size_t ConsoleRenderRoom(std::size_t count) {
  return 16 + 6 * count;
}

// Renders bytes for the target into out and returns the number of bytes made.
std::size_t RenderConsoleBytes(ConsoleRender& render, const unsigned char* bytes, std::size_t count,
                               ConsoleText kind, char* out);

// The SGR escape for an attribute, written to out (room for 16); returns its length.
std::size_t RenderColourEscape(std::uint8_t attribute, char* out);

void HostConsoleOpen();
void HostConsoleSetAttribute(std::uint8_t attribute);
// Shows the pieces (at most kConsolePiecesMax, each cut to kConsoleWriteMax
// bytes) in one write call.
void HostConsoleWrite(const ConsolePiece* pieces, std::size_t count);
// Whether the console is a terminal (rather than standard error off one).
bool HostConsoleIsTerminal();
// Drops keystrokes waiting on the terminal (nothing to do off a terminal).
void HostConsoleDiscardInput();
// Restores the default colours if any colour was sent; later writes are dropped.
void HostConsoleClose();
// Async-signal-safe: restores the default colours if any colour was sent.
void HostConsoleResetColoursFromSignal();
