#include "platform/windows/console_units.h"

#include "text/ascii.h"
#include "text/cp437.h"

std::size_t ConsoleUnits(const ConsolePiece* pieces, std::size_t count, wchar_t* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count && i < kConsolePiecesMax; ++i) {
    const bool controls = pieces[i].kind == ConsoleText::Controls;
    for (std::size_t at = 0; at < ShownCount(pieces[i]); ++at) {
      const unsigned char b = pieces[i].bytes[at];
      // CR and LF act as controls only in a Controls piece; elsewhere they go through Cp437Glyph
      // like other bytes.
      out[n++] = controls && (b == kCr || b == kLf) ? static_cast<wchar_t>(b)
                                                    : static_cast<wchar_t>(Cp437Glyph(b));
    }
  }
  return n;
}
