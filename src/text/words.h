// The program's string helpers: fixed-width text for the status line
// (PadRight, LeftPart) and word lookup for classifying TIC lines (UpperCase,
// WordPosition, ExtractWords). All are pure: every argument, out-of-range
// numbers included, has a defined result and nothing allocates. Words are
// separated by blanks, spaces and tabs alike, as every reader of TIC files
// splits them; blanks belong to no word.
#pragma once

#include <cstdint>

#include "text/short_string.h"

// A space or a tab.
bool IsBlank(unsigned char c);

// s padded with spaces on the right, or cut, to exactly width bytes.
ShortString PadRight(ShortString s, std::uint8_t width);

// The first n bytes of s, or all of s when it is shorter.
ShortString LeftPart(std::uint8_t n, ShortString s);

// ASCII upper case: only a to z change.
ShortString UpperCase(ShortString s);

// Position of the first byte of the n-th word counted from start (the scan
// starts between words, so a word that start cuts into counts), or 0.
std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, ShortString s);

// Words first to first+count-1 with the blanks between them as they stand;
// when s runs out of words first, everything from word first to its last word.
ShortString ExtractWords(std::uint8_t first, std::uint8_t count, ShortString s);
