#include "text/console_render.h"

#include "text/ascii.h"
#include "text/cp437.h"
#include "text/decimal_string.h"

namespace {

constexpr std::uint8_t kScreenColumns = 80;
constexpr char kResetEscape[] = "\x1b[0m";

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI colour numbers.
constexpr unsigned kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::size_t PutText(const char* text, char* out) {
  std::size_t n = 0;
  while (text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  return n;
}

}  // namespace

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
      if (r.plainLines) {
        r.column = 1;
        continue;
      }
      // A terminal returns to column 1 on a new line; the console keeps its column.
      if (r.escapes && r.column > 1) {
        n += PutText("\x1b[", out + n);
        n += PutDecimal(r.column, 1, out + n);
        out[n++] = 'G';
      }
    } else {
      n += Cp437ToUtf8(b, out + n);
      if (r.plainLines) continue;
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

std::size_t RenderConsolePieces(ConsoleRender& render, const ConsolePiece* pieces,
                                std::size_t count, char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count && i < kConsolePiecesMax; ++i)
    n +=
        RenderConsoleBytes(render, pieces[i].bytes, ShownCount(pieces[i]), pieces[i].kind, out + n);
  return n;
}
