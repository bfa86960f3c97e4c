/*
 * Checks word lookup and extraction on ShortStrings, then the padding, prefix and upper-case
 * helpers. Positions and word numbers count from 1, and 0 as a position means that there is no
 * such word. The tests move from spacing in short strings to strings that fill all 255 bytes.
 */
#include "text/words.h"

#include <gtest/gtest.h>

#include <string>

#include "support/short_text.h"

namespace {

// In the tables "_" stands for a space and ">" for a tab, so the spacing of
// each case is visible.
ShortString T(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    if (c == '_') c = ' ';
    if (c == '>') c = '\t';
  }
  return MakeShortString(s.data(), s.size());
}
// FILE starts at 3 and foo.zip at 10. A start inside a word counts the rest of it as word 1, so
// start 4 gives 4; a start on blanks skips ahead, so 7 gives 10. A start of 0 or past the end
// gives 0, as does word 0.
TEST(WordPosition, TableOnPaddedFileLine) {
  const ShortString s = T("__FILE___foo.zip__");
  ASSERT_EQ(s.length, 18);
  struct Case {
    int start, n, want;
  } cases[] = {{1, 1, 3},  {1, 2, 10}, {1, 3, 0},  {3, 2, 10}, {4, 1, 4}, {4, 2, 10},
               {7, 1, 10}, {17, 1, 0}, {18, 1, 0}, {19, 1, 0}, {0, 1, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(WordPosition(static_cast<std::uint8_t>(c.start), static_cast<std::uint8_t>(c.n), s),
              c.want)
        << "start=" << c.start << " n=" << c.n;
  }
}

TEST(WordPosition, EmptyAndSpacesOnlyAndTab) {
  const std::uint8_t starts[] = {0, 1, 2, 3}, numbers[] = {0, 1, 2};
  for (std::uint8_t start : starts) {
    for (std::uint8_t n : numbers) {
      EXPECT_EQ(WordPosition(start, n, ShortString{}), 0);
      EXPECT_EQ(WordPosition(start, n, T("___")), 0);
    }
  }
  EXPECT_EQ(WordPosition(1, 2, T("a>b_c")), 3);  // a tab separates words
  EXPECT_EQ(WordPosition(1, 3, T("a>b_c")), 5);
}

// The result runs from the start of word first to the end of the last word taken and keeps the
// blanks between: words 1 and 2 of a__b___c__ give a__b. A count beyond the end takes what is
// left, without trailing blanks.
TEST(ExtractWords, Table) {
  struct Case {
    std::uint8_t first, count;
    const char* s;
    const char* want;
  } cases[] = {
      {1, 1, "", ""},
      {1, 1, "FILE_foo.zip", "FILE"},
      {2, 1, "FILE_foo.zip", "foo.zip"},
      {3, 1, "FILE_foo.zip", ""},
      {0, 1, "FILE_foo.zip", ""},
      {1, 1, "__FILE___foo.zip__", "FILE"},
      {2, 1, "__FILE___foo.zip__", "foo.zip"},
      {3, 1, "__FILE___foo.zip__", ""},
      {1, 1, "CRC", "CRC"},
      {1, 1, "CRC___", "CRC"},
      {1, 1, "CRC>_>", "CRC"},
      {1, 1, "CRC_0", "CRC"},
      {1, 1, "CRC_0__", "CRC"},
      {2, 1, "CRC_0__", "0"},
      {2, 2, "a_b_c_d", "b_c"},
      {1, 3, "a_b_c_d", "a_b_c"},
      {3, 5, "a_b_c_d", "c_d"},
      {1, 2, "a__b___c__", "a__b"},
      {2, 255, "a__b___c__", "b___c"},
      {2, 255, "a_b>>c>", "b>>c"},
      {1, 0, "a__b___c__", ""},
      {1, 1, "a>b_c", "a"},
      {2, 1, "a>b_c", "b"},
      {2, 1, "FILE>A.ZIP", "A.ZIP"},
      {1, 1, "___", ""},
      {1, 1, "file_Foo.zip", "file"},
  };
  for (const Case& c : cases) {
    // want passes through T too, since inner blanks and tabs are compared. The int conversions
    // print the numbers as digits, not characters.
    EXPECT_EQ(Str(ExtractWords(c.first, c.count, T(c.s))), Str(T(c.want)))
        << "first=" << int{c.first} << " count=" << int{c.count} << " s='" << c.s << "'";
  }
}

// An 8-bit index stepping past position 255 would wrap to 0, so searches for a missing word must
// stop at the last byte.
TEST(Words, FullLengthStrings) {
  const ShortString noSpace = S(std::string(255, 'X'));
  EXPECT_EQ(WordPosition(1, 1, noSpace), 1);
  EXPECT_EQ(WordPosition(1, 2, noSpace), 0);
  EXPECT_EQ(Str(ExtractWords(1, 1, noSpace)), std::string(255, 'X'));

  const ShortString trailing = S("A B" + std::string(252, ' '));
  EXPECT_EQ(WordPosition(1, 2, trailing), 3);
  EXPECT_EQ(WordPosition(1, 3, trailing), 0);
  EXPECT_EQ(WordPosition(1, 4, trailing), 0);
  EXPECT_EQ(Str(ExtractWords(2, 1, trailing)), "B");

  const ShortString leading = S("  " + std::string(253, 'Y'));
  EXPECT_EQ(WordPosition(1, 1, leading), 3);
  EXPECT_EQ(WordPosition(1, 2, leading), 0);
  EXPECT_EQ(Str(ExtractWords(1, 1, leading)), std::string(253, 'Y'));
}

// PadRight also cuts: 14 letters at width 12 lose two. LeftPart never pads.
TEST(Padding, PadRightLeftPartUpperCase) {
  EXPECT_EQ(Str(PadRight(S(" "), 79)), std::string(79, ' '));
  EXPECT_EQ(Str(PadRight(S("ABC.TIC"), 12)), "ABC.TIC     ");
  EXPECT_EQ(Str(PadRight(S("ABCDEFGHIJKLMN"), 12)), "ABCDEFGHIJKL");
  EXPECT_EQ(Str(PadRight(S(""), 3)), "   ");
  EXPECT_EQ(Str(PadRight(S("ABC"), 0)), "");
  EXPECT_EQ(Str(PadRight(S(std::string(200, 'X')), 255)),
            std::string(200, 'X') + std::string(55, ' '));
  EXPECT_EQ(Str(LeftPart(3, S("ABCDEF"))), "ABC");
  EXPECT_EQ(Str(LeftPart(0, S("ABCDEF"))), "");
  EXPECT_EQ(Str(LeftPart(5, S("AB"))), "AB");
  EXPECT_EQ(Str(LeftPart(5, S(""))), "");
  EXPECT_EQ(Str(UpperCase(S("file Foo.zip"))), "FILE FOO.ZIP");
  EXPECT_EQ(Str(UpperCase(S("a\tz"))), "A\tZ");
  // Bytes outside the ASCII letter ranges, some right at their borders, must come through
  // unchanged.
  const std::string untouched = "\x40\x5B\x60\x7B\x7E\x84\xE4";
  EXPECT_EQ(Str(UpperCase(S(untouched))), untouched);
}

}  // namespace
