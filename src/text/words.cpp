/*
 * Pads, cuts, upper-cases and splits strings passed by value, so the caller's copy stays
 * unchanged; ExtractWords finds both ends of its range with WordPosition and copies it with Slice.
 */
#include "text/words.h"

#include "text/ascii.h"

bool IsBlank(unsigned char c) {
  return c == kSpace || c == kTab;
}

ShortString LeftPart(std::uint8_t n, ShortString s) {
  if (n < s.length) return Slice(s, 1, n);
  return s;
}

ShortString PadRight(ShortString s, std::uint8_t width) {
  while (s.length < width) AppendChar(s, kSpace);
  // Cuts only a string that was already longer than width.
  return LeftPart(width, s);
}

ShortString UpperCase(ShortString s) {
  for (unsigned i = 0; i < s.length; ++i) s.chars[i] = UpperCaseChar(s.chars[i]);
  return s;
}

std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, ShortString s) {
  if (s.length == 0 || n == 0 || start == 0 || start > s.length) return 0;
  bool inWord = false;
  unsigned counter = 0;
  // pos is wider than 8 bits, so it can step past 255 and end the scan of a full string.
  for (unsigned pos = start; pos <= s.length; ++pos) {
    bool blank = IsBlank(CharAt(s, pos));
    if (!inWord && !blank) {
      ++counter;
      inWord = true;
      if (counter == n) return static_cast<std::uint8_t>(pos);
    } else if (inWord && blank) {
      inWord = false;
    }
  }
  return 0;
}

ShortString ExtractWords(std::uint8_t first, std::uint8_t count, ShortString s) {
  if (s.length == 0 || first == 0 || count == 0) return ShortString{};
  std::uint8_t c = WordPosition(1, first, s);
  if (c == 0) return ShortString{};
  // count + 1 wraps in 8 bits: a count of 255 asks for word 0, which is never found.
  std::uint8_t d = WordPosition(c, static_cast<std::uint8_t>(count + 1), s);
  // For words 1 to 2 of "a b  c", the third starts at 6, so e is 5 and trimming brings it to 3: "a
  // b".
  unsigned e = d != 0 ? d - 1u : s.length;
  // Blanks belong to no word, also after the last one.
  while (e > c && IsBlank(CharAt(s, e))) --e;
  return Slice(s, static_cast<std::int16_t>(c), static_cast<std::int16_t>(e - c + 1));
}
