// TextFile: a text file read as lines or written as CR LF lines through its own
// 128-byte buffer. Reading: CR ends a line (one LF right after it belongs to
// the line end, across a block boundary too), LF and every other byte are data,
// the first 0x1A ends the text. A line longer than 255 bytes is delivered in
// pieces of up to 255 bytes; TextLineContinues tells whether the piece just
// read goes on in the next one. Writing: bytes leave the buffer when it holds
// 128 and at the close; no 0x1A is ever written. Failures set IoResultCode:
// the host's DOS number, 101 for a short write (disk full), 103/104/105 for
// misuse. While a code is pending, reads and end tests read nothing (empty
// line; at end) and writes do nothing; opening and closing still act.
#pragma once

#include <cstdint>

#include "text/short_string.h"

constexpr std::uint16_t kTextBufferSize = 128;
constexpr std::uint8_t kTextNameMax = 79;

enum class TextState : std::uint8_t { Closed, Reading, Writing };

struct TextFile {
  int handle = -1;
  TextState state = TextState::Closed;
  unsigned char buffer[kTextBufferSize] = {};
  std::uint16_t position = 0;
  std::uint16_t fill = 0;
  char name[kTextNameMax + 1] = {};
  bool lineContinues = false;
};

void OpenTextRead(TextFile& file, const ShortString& name);
void CreateTextWrite(TextFile& file, const ShortString& name);
bool TextAtEnd(TextFile& file);
void ReadTextLine(TextFile& file, ShortString& line);
bool TextLineContinues(const TextFile& file);
void WriteText(TextFile& file, const ShortString& text);
void WriteTextLine(TextFile& file, const ShortString& text);
void CloseText(TextFile& file);
