/*
 * Renders console text into UTF-8 and terminal escapes and writes it to the controlling terminal,
 * or to standard error when that cannot be opened. One render state carries the column and colour
 * from write to write. Writes before HostConsoleOpen or after HostConsoleClose are dropped. The
 * signal path reads only the two signal variables, which the normal path keeps in step with the
 * state.
 */
#include "platform/console_host.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/cp437.h"
#include "platform/write_all.h"
#include "text/ascii.h"
#include "text/decimal_string.h"

namespace {

constexpr std::uint8_t kScreenColumns = 80;
constexpr std::uint8_t kDefaultAttribute = 7;
constexpr char kResetEscape[] = "\x1b[0m";

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI colour numbers.
constexpr unsigned kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

ConsoleRender console;
int consoleFd = -1;
bool consoleOpen = false;
volatile std::sig_atomic_t signalFd = -1;
volatile std::sig_atomic_t signalColourSent = 0;

std::size_t PutText(const char* text, char* out) {
  std::size_t n = 0;
  while (text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  return n;
}

// A terminal may take a write in parts; the rest follows. A console that
// cannot be written is no failure.
void WriteWhole(int fd, const char* bytes, std::size_t count) {
  if (fd < 0) return;
  std::size_t written;
  WriteAll(fd, bytes, count, written);
}

}  // namespace

// Attribute 0x1E gives ESC[0;93;44m: the low bits, 6, map to 3, the bright bit makes that 93, and
// background 1 maps to 4, so 44. The leading 0 clears what an earlier escape set, which is why a
// black background needs no number.
std::size_t RenderColourEscape(std::uint8_t attribute, char* out) {
  if (attribute == kDefaultAttribute) return PutText(kResetEscape, out);
  std::size_t n = PutText("\x1b[0;", out);
  unsigned fg = kPcToAnsi[attribute & 7];
  n += PutDecimal((attribute & 8) ? 90 + fg : 30 + fg, 1, out + n);
  unsigned bg = (attribute >> 4) & 7;
  if (bg != 0) {
    out[n++] = ';';
    n += PutDecimal(40 + kPcToAnsi[bg], 1, out + n);
  }
  if (attribute & 0x80) n += PutText(";5", out + n);
  out[n++] = 'm';
  return n;
}

std::size_t RenderConsoleBytes(ConsoleRender& r, const unsigned char* bytes, std::size_t count,
                               ConsoleText kind, char* out) {
  std::size_t n = 0;
  const bool controls = kind == ConsoleText::Controls;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    // The colour goes out only with the next byte shown, so attributes set and replaced between
    // writes cost nothing.
    if (r.colourEnabled && r.attribute != r.shownAttribute) {
      n += RenderColourEscape(r.attribute, out + n);
      r.shownAttribute = r.attribute;
      r.colourSent = true;
    }
    if (controls && b == kCr) {
      out[n++] = '\r';
      r.column = 1;
    } else if (controls && b == kLf) {
      out[n++] = '\n';
      // A terminal returns to column 1 on a new line; the console keeps its column.
      if (r.escapes && r.column > 1) {
        n += PutText("\x1b[", out + n);
        n += PutDecimal(r.column, 1, out + n);
        out[n++] = 'G';
      }
    } else {
      n += Cp437ToUtf8(b, out + n);
      if (r.column == kScreenColumns) {
        out[n++] = '\r';
        out[n++] = '\n';
        r.column = 1;
      } else {
        ++r.column;
      }
    }
  }
  return n;
}

void HostConsoleOpen() {
  consoleFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (consoleFd < 0) consoleFd = STDERR_FILENO;
  console = ConsoleRender{};
  console.terminalMode = isatty(consoleFd) == 1;
  // A dumb terminal takes no escape sequences at all.
  const char* term = getenv("TERM");
  console.escapes = console.terminalMode && (term == nullptr || strcmp(term, "dumb") != 0);
  const char* noColour = getenv("NO_COLOR");
  console.colourEnabled = console.escapes && (noColour == nullptr || noColour[0] == 0);
  consoleOpen = true;
  signalFd = consoleFd;
}

void HostConsoleSetAttribute(std::uint8_t attribute) {
  console.attribute = attribute;
}

void HostConsoleWrite(const ConsolePiece* pieces, std::size_t count) {
  if (!consoleOpen) return;
  // Six bytes for each input byte cover the worst case, an LF at column 80, which becomes LF and
  // ESC[80G; a glyph with a wrap takes at most five. The attribute cannot change within a write,
  // so one colour escape, at most 12 bytes, fits the other 16.
  char out[ConsoleRenderRoom(kConsoleWriteMax * kConsolePiecesMax)];
  std::size_t n = 0;
  for (std::size_t i = 0; i < count && i < kConsolePiecesMax; ++i) {
    std::size_t bytes = pieces[i].count < kConsoleWriteMax ? pieces[i].count : kConsoleWriteMax;
    n += RenderConsoleBytes(console, pieces[i].bytes, bytes, pieces[i].kind, out + n);
  }
  // Set before the write, so that a signal arriving halfway through it already knows to restore
  // the colours.
  signalColourSent = console.colourSent;
  WriteWhole(consoleFd, out, n);
}

bool HostConsoleIsTerminal() {
  return console.terminalMode;
}

void HostConsoleDiscardInput() {
  if (consoleOpen && console.terminalMode) tcflush(consoleFd, TCIFLUSH);
}

void HostConsoleClose() {
  if (!consoleOpen) return;
  if (console.colourSent) WriteWhole(consoleFd, kResetEscape, sizeof kResetEscape - 1);
  consoleOpen = false;
  // The signal path's copies are cleared before the descriptor is closed, or a signal in between
  // could write to a closed or reused number.
  signalColourSent = 0;
  signalFd = -1;
  if (consoleFd != STDERR_FILENO) close(consoleFd);
  consoleFd = -1;
}

void HostConsoleResetColoursFromSignal() {
  if (signalColourSent) WriteWhole(signalFd, kResetEscape, sizeof kResetEscape - 1);
}
