#include "text/line_words.h"

#include <cassert>

#include "text/words.h"

namespace {

void AddToWord(LineWords& words, std::uint8_t number, const ShortString& part) {
  if (number > 2) return;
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
    AddToWord(words, words.begun, ExtractWords(1, 1, piece));
    next = 2;
  }
  while (words.begun < 3) {
    ShortString word = ExtractWords(next++, 1, piece);
    if (word.length == 0) break;
    AddToWord(words, ++words.begun, word);
  }
  words.inWord = !IsBlank(CharAt(piece, piece.length));
  assert(words.begun <= 3);
}
