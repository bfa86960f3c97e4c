/*
 * Checks how ConsoleUnits turns byte pieces into the wide text a Windows console shows. Piece
 * wraps a string's bytes with their kind, Units converts a list of pieces, and the result is
 * compared whole.
 */
#include "platform/windows/console_units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring Units(const std::vector<ConsolePiece>& pieces) {
  wchar_t out[kConsoleUnitsRoom];
  return std::wstring(out, ConsoleUnits(pieces.data(), pieces.size(), out));
}

// The piece points into bytes without copying, so the string must outlive the conversion; a
// temporary made inside a Units call lasts until that full expression ends.
ConsolePiece Piece(const std::string& bytes, ConsoleText kind) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kind};
}

TEST(ConsoleUnits, ControlsActOnlyInTheProgramsText) {
  struct Case {
    std::string bytes;
    ConsoleText kind;
    std::wstring units;
  } cases[] = {
      {"ab\r\n", ConsoleText::Controls, L"ab\r\n"},
      {"\xFE Cannot", ConsoleText::Controls, L"\u25A0 Cannot"},
      {"\a\b\x1B", ConsoleText::Controls, L"\u2022\u25D8\u2190"},  // BEL, BS and ESC never act
      {"a\r\n", ConsoleText::Glyphs, L"a\u266A\u25D9"},
      {"\x82\xB0\xDB", ConsoleText::Glyphs, L"\u00E9\u2591\u2588"},
      {std::string(1, '\0'), ConsoleText::Glyphs, L" "},
  };
  for (const Case& c : cases) EXPECT_EQ(Units({Piece(c.bytes, c.kind)}), c.units) << c.bytes;
}

TEST(ConsoleUnits, PiecesJoinAndEachIsCut) {
  // Longer than kConsoleWriteMax, so the name loses its tail while the line end after it still
  // arrives.
  const std::string name(300, 'n');
  const std::wstring units =
      Units({Piece("Found: ", ConsoleText::Controls), Piece(name, ConsoleText::Glyphs),
             Piece("\r\n", ConsoleText::Controls)});
  EXPECT_EQ(units, L"Found: " + std::wstring(kConsoleWriteMax, L'n') + L"\r\n");
}

}  // namespace
