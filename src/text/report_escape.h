// How a report line writes a byte taken from outside (a name, a value of a
// TIC file): printable ASCII as itself, except the backslash, and every other
// byte as \xHH, so that nothing read can put a line end, an escape sequence
// or invalid UTF-8 into a log. In the PATH in front of a line a colon that a
// space follows is written \x3A as well, so that the first ": " of a line is
// always the one that ends its path. A name or a value has ',', '(' and ')'
// written \xHH too, and is never written as one of the words of the line's
// lists, so that a line splits one way: no name or value ends an item, opens
// or closes a part of the line's own, or passes for "size", "none" or "-".
#pragma once

#include <cstddef>

// The most bytes one byte takes.
constexpr std::size_t kEscapedByteMax = 4;

// Writes the byte as a report line writes it to out and returns the number
// of bytes written.
std::size_t PutEscapedByte(unsigned char byte, char* out);

// The same for a byte of a PATH, next being the byte that follows it there
// (0 at its end).
std::size_t PutEscapedPathByte(unsigned char byte, unsigned char next, char* out);

// Writes count bytes of a name or a value to out, at most kEscapedByteMax
// bytes for each, and returns the number written. whole tells that they are
// all of it: only a whole one can be one of the words, whose first byte is
// then written \xHH ("\x73ize"); the first bytes of one cut short are never
// a word, a mark of the cut following them.
std::size_t PutEscapedField(const unsigned char* bytes, std::size_t count, bool whole, char* out);
