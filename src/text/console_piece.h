// What one console write is made of, as the program hands it to the console
// host and the renderer (console_render.h) takes it: pieces of at most one
// line of text (255 bytes) each, the program's own and from outside.
#pragma once

#include <cstddef>

// How a piece's bytes are taken: the program's own text, whose CR and LF are
// line controls, or text from outside, every byte of which is a glyph.
enum class ConsoleText { Controls, Glyphs };

constexpr std::size_t kConsoleWriteMax = 255;
constexpr std::size_t kConsolePiecesMax = 4;

struct ConsolePiece {
  const unsigned char* bytes;
  std::size_t count;
  ConsoleText kind;
};

// The bytes of a piece that a write shows: at most kConsoleWriteMax.
constexpr std::size_t ShownCount(const ConsolePiece& piece) {
  return piece.count < kConsoleWriteMax ? piece.count : kConsoleWriteMax;
}
