// TextFile: a text file read as lines or written as CR LF lines through its own
// 128-byte buffer. Reading: CR, LF and CR LF each end a line (an LF right after
// a CR belongs to that line end, across a block boundary too), the first 0x1A
// ends the text, and lastLineEnd tells how the line just read ended. A line
// longer than 255 bytes is delivered in pieces of up to 255 bytes;
// TextLineContinues tells whether the piece just read goes on in the next one.
// Only regular files are read, never through a symbolic link, and reading
// ends once the size the file had at its open is reached. Writing: bytes
// leave the buffer when it holds 128, at FlushText and at the close; no
// 0x1A is ever written. Failures set IoResultCode: the host's DOS number, 101
// for a short write (disk full), 103/104/105 for misuse. While a code is
// pending, reads and end tests read nothing (empty line; at end) and writes do
// nothing; opening and closing still act.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "text/short_string.h"

constexpr std::uint16_t kTextBufferSize = 128;
constexpr std::size_t kTextNameMax = 255;

enum class TextState : std::uint8_t { Closed, Reading, Writing };

// How a line read ended: at the physical end of the file (or in the middle of
// a long line's pieces), at CR LF, CR, LF, or at the 0x1A that ends the text.
enum class LineEnd : std::uint8_t { None, CrLf, Cr, Lf, EndMark };

// Some fields mean one thing while reading and another while writing; a
// closed file's position and fill are 0.
struct TextFile {
  HostHandle handle = kNoHandle;
  TextState state = TextState::Closed;
  unsigned char buffer[kTextBufferSize] = {};
  // Reading: the next unread byte of the buffer, never past fill. Writing:
  // the number of bytes waiting in the buffer, below 128 between calls.
  std::uint16_t position = 0;
  std::uint16_t fill = 0;  // reading: the bytes the last refill brought
  char name[kTextNameMax + 1] = {};
  bool lineContinues = false;
  LineEnd lastLineEnd = LineEnd::None;
  bool endMarkSeen = false;  // the text ended at a 0x1A, not at the file's end
  FileStamp stamp;           // reading: the file the name led to, as it was at the open
  std::uint64_t taken = 0;   // reading: bytes read from the file so far
  bool unflushed = false;    // writing: bytes written since the last flush
};

// A name holding a NUL byte, which no file name can, gives 2.
void OpenTextRead(TextFile& file, const ShortString& name);
void CreateTextWrite(TextFile& file, const ShortString& name);
bool TextAtEnd(TextFile& file);
void ReadTextLine(TextFile& file, ShortString& line);
bool TextLineContinues(const TextFile& file);
// The offset in the file of the next byte to be read, and a move there: a
// line can be read again from where it began.
std::uint64_t TextOffset(const TextFile& file);
void SeekText(TextFile& file, std::uint64_t offset);
void WriteText(TextFile& file, const ShortString& text);
void WriteTextLine(TextFile& file, const ShortString& text);
// Writes out the buffer and flushes the file to stable storage; acts, as a
// close does, even while a code is pending, and a failure replaces it.
void FlushText(TextFile& file);
// Closes; a file being written is written out and flushed first, unless
// nothing was written since the last FlushText.
void CloseText(TextFile& file);
// Closes without writing out or flushing anything: for a file to be erased.
void DiscardText(TextFile& file);
