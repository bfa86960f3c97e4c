#include "platform/windows/name_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameText, EveryByteHasOneUnitAndComesBack) {
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    unsigned char back = 0;
    ASSERT_TRUE(NameByteOf(NameUnitOf(byte), back)) << b;
    EXPECT_EQ(back, byte);
  }
}

TEST(NameText, Units) {
  struct Case {
    unsigned char byte;
    std::uint16_t unit;
  } cases[] = {
      {'A', u'A'},
      {0x01, 0x0001},  // names take the lower half as ASCII, not as the console's glyphs
      {0x7F, 0x007F},
      {0x82, 0x00E9},  // é
      {0x98, 0x00FF},  // ÿ
      {0xE1, 0x00DF},  // ß
      {0xFE, 0x25A0},
      {0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameUnitOf(c.byte), c.unit) << int(c.byte);
    unsigned char byte = 0;
    EXPECT_TRUE(NameByteOf(c.unit, byte));
    EXPECT_EQ(byte, c.byte);
  }
}

TEST(NameText, UnitsOutsideTheTableHaveNoByte) {
  // The euro sign, the console's glyph of 0x01, a look-alike of 'A' (a
  // best-fit conversion would give 'A'), half of a surrogate pair, U+FFFD.
  for (std::uint16_t unit : {u'\u20AC', u'\u263A', u'\u0100', u'\xD83D', u'\xDE00', u'\uFFFD'}) {
    unsigned char byte = 0;
    EXPECT_FALSE(NameByteOf(unit, byte)) << std::hex << unit;
    EXPECT_EQ(ShownByteOf(unit), '?');
  }
  EXPECT_EQ(ShownByteOf(0x00E9), '\x82');
}

TEST(NameText, WholeNames) {
  char out[16];
  EXPECT_TRUE(NameFromUtf16(L"caf\u00E9.TIC", 8, out, sizeof out));
  EXPECT_EQ(std::string(out), "caf\x82.TIC");
  EXPECT_FALSE(NameFromUtf16(L"\u20AC.TIC", 5, out, sizeof out)) << "a unit without a byte";
  EXPECT_FALSE(NameFromUtf16(L"ABCDEFGH", 8, out, 8)) << "no room for the NUL";
}

}  // namespace
