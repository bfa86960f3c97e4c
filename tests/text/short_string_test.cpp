/*
 * Checks the edges of ShortString: slicing out of range, filling it to 255 bytes, comparing, and
 * converting to a C string.
 */
#include "text/short_string.h"

#include <gtest/gtest.h>

#include <string>

#include "support/short_text.h"

namespace {

// Positions count from 1. A start below 1 acts as 1 without shortening the count, so -5 with 2
// gives ab.
TEST(ShortString, SliceRules) {
  struct Case {
    int i, k;
    const char* want;
  } cases[] = {
      {1, 3, "abc"}, {0, 2, "ab"}, {-5, 2, "ab"}, {4, 10, "def"},     {6, 1, "f"},
      {7, 1, ""},    {2, -1, ""},  {2, 0, ""},    {1, 255, "abcdef"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Str(Slice(S("abcdef"), static_cast<std::int16_t>(c.i), static_cast<std::int16_t>(c.k))),
        c.want)
        << "i=" << c.i << " k=" << c.k;
  }
}

// Of the nine bytes only five fit after 250; the rest are dropped, as is the later z.
TEST(ShortString, AppendKeepsAtMost255Bytes) {
  ShortString s = S(std::string(250, 'x'));
  Append(s, S("123456789"));
  EXPECT_EQ(s.length, 255);
  EXPECT_EQ(Str(s), std::string(250, 'x') + "12345");
  AppendChar(s, 'z');
  EXPECT_EQ(s.length, 255);
  EXPECT_EQ(s.chars[254], '5');
}

TEST(ShortString, EqualityIsByteForByteWithLength) {
  EXPECT_TRUE(S("CRC") == S("CRC"));
  EXPECT_FALSE(S("CRC") == S("crc"));
  EXPECT_FALSE(S("CRC") == S("CRC "));
  EXPECT_TRUE(S("") == ShortString{});
  EXPECT_FALSE(S(std::string("A\0B", 3)) == S("A"));
}

TEST(ShortString, ToCStringRefusesNul) {
  // Room for 255 bytes and the terminating NUL.
  char out[256];
  EXPECT_TRUE(ToCString(S("a.zip"), out));
  EXPECT_STREQ(out, "a.zip");
  EXPECT_FALSE(ToCString(S(std::string("a\0b", 3)), out));
}

}  // namespace
