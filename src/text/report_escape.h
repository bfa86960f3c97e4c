// How a report line writes a byte taken from outside (a name, a value of a
// TIC file): printable ASCII as itself, except the backslash, and every other
// byte as \xHH, so that nothing read can put a line end, an escape sequence
// or invalid UTF-8 into a log.
#pragma once

#include <cstddef>

// The most bytes one byte takes.
constexpr std::size_t kEscapedByteMax = 4;

// Writes the byte as a report line writes it to out and returns the number
// of bytes written.
std::size_t PutEscapedByte(unsigned char byte, char* out);
