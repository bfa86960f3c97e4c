// The first two words of a line of any length, taken from the pieces of at
// most 255 bytes it is read in: a word that straddles two pieces is joined,
// and blanks before, between and after the words may fill whole pieces. A
// word longer than 255 bytes keeps its first 255 and is marked cut; where
// the second word lies in the line is kept whatever its length, so that a
// cut one can be read again whole.
#pragma once

#include <cstdint>

#include "text/short_string.h"

struct LineWords {
  ShortString first, second;
  bool firstCut = false, secondCut = false;
  std::uint64_t secondStart = 0;   // offset of the second word in the line
  std::uint64_t secondLength = 0;  // its whole length
  std::uint8_t begun = 0;          // words begun so far, counted up to 3
  bool inWord = false;             // the last piece ended inside word number begun
  std::uint64_t fed = 0;           // bytes of the line in the pieces fed so far
};

// Feeds the next piece of the line; the first piece goes to a fresh LineWords.
void AddLinePiece(LineWords& words, const ShortString& piece);
