/*
 * Runs HexString over a table of values and minimum widths and compares the text: uppercase
 * digits, zero-padded on the left, never cut to the width.
 */
#include "text/hex_string.h"

#include <gtest/gtest.h>

#include <string>

#include "support/short_text.h"

namespace {

// 0xABC with a minimum of 4 gives 0ABC, while 0x12345 keeps its five digits. Minimums above 8 act
// as 8, and zero still yields one digit.
TEST(HexString, Examples) {
  struct Case {
    std::uint32_t value;
    int minDigits;
    const char* want;
  } cases[] = {
      {0x0, 0, "0"},
      {0xF, 0, "F"},
      {0x10, 0, "10"},
      {0xABC, 0, "ABC"},
      {0x12345, 0, "12345"},
      {0xFFFF, 0, "FFFF"},
      {0x80000000, 0, "80000000"},
      {0xFFFFFFFF, 0, "FFFFFFFF"},
      {0x0, 1, "0"},
      {0x0, 4, "0000"},
      {0xF, 4, "000F"},
      {0x10, 4, "0010"},
      {0xABC, 4, "0ABC"},
      {0xFFFF, 4, "FFFF"},
      {0x12345, 4, "12345"},
      {0x0, 8, "00000000"},
      {0xF, 8, "0000000F"},
      {0xABC, 8, "00000ABC"},
      {0xFFFFFFFF, 8, "FFFFFFFF"},
      {0x0, 9, "00000000"},
      {0xABC, 255, "00000ABC"},
      {0x9F, 0, "9F"},
      {0xCBF43926, 0, "CBF43926"},
      {static_cast<std::uint32_t>(-1), 0, "FFFFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(HexString(c.value, static_cast<std::uint8_t>(c.minDigits))), c.want)
        << std::hex << c.value << " min " << std::dec << c.minDigits;
  }
}

}  // namespace
