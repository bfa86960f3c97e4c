/*
 * Splits each piece with ExtractWords and carries the open word, the count of words begun and the
 * byte offset on in LineWords, so pieces must be fed in line order.
 */
#include "text/line_words.h"

#include <cassert>

#include "text/words.h"

namespace {

// part begins at position (counted from 1) of the piece being fed.
void AddToWord(LineWords& words, std::uint8_t number, const ShortString& part,
               std::uint8_t position) {
  if (number > 2) return;
  if (number == 2) {
    // With 255 bytes fed, position 3 of the next piece is offset 257, counted from 0.
    if (words.secondLength == 0) words.secondStart = words.fed + position - 1;
    words.secondLength += part.length;
  }
  ShortString& word = number == 1 ? words.first : words.second;
  if (word.length + part.length > kShortStringCapacity)
    (number == 1 ? words.firstCut : words.secondCut) = true;
  Append(word, part);
}

}  // namespace

void AddLinePiece(LineWords& words, const ShortString& piece) {
  if (piece.length == 0) return;
  std::uint8_t next = 1;
  if (words.inWord && !IsBlank(CharAt(piece, 1))) {
    AddToWord(words, words.begun, ExtractWords(1, 1, piece), 1);
    next = 2;
  }
  // A third word is counted but not stored, so that its continuation in the next piece is not
  // joined to the second.
  while (words.begun < 3) {
    const std::uint8_t position = WordPosition(1, next, piece);
    ShortString word = ExtractWords(next++, 1, piece);
    if (word.length == 0) break;
    AddToWord(words, ++words.begun, word, position);
  }
  words.inWord = !IsBlank(CharAt(piece, piece.length));
  words.fed += piece.length;
  assert(words.begun <= 3);
}
