// ShortString: the length-prefixed string of 0 to 255 bytes that every line,
// name, word and message of the program is held in. Positions count from 1.
// Appending keeps at most 255 bytes; equality is byte for byte, length included.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

struct ShortString {
  std::uint8_t length = 0;
  unsigned char chars[255] = {};
};

constexpr std::size_t kShortStringCapacity = 255;

// The string of a NUL-terminated literal (cut to 255 bytes).
ShortString MakeShortString(const char* text);
ShortString MakeShortString(const void* bytes, std::size_t count);

// The byte at position (1-based); position must be within 1..length.
inline unsigned char CharAt(const ShortString& s, unsigned position) {
  assert(position >= 1 && position <= s.length);
  return s.chars[position - 1];
}

// Slice of s from position i with k bytes: i below 1 counts as 1, a negative k
// as 0, an i past the end gives the empty string.
ShortString Slice(const ShortString& s, std::int16_t i, std::int16_t k);

// Appends keep at most 255 bytes; what does not fit is dropped.
void Append(ShortString& s, const ShortString& tail);
void AppendBytes(ShortString& s, const void* bytes, std::size_t count);
void AppendChar(ShortString& s, unsigned char c);
ShortString Concat(const ShortString& a, const ShortString& b);

bool operator==(const ShortString& a, const ShortString& b);

// The string as a NUL-terminated host name in out; false when it holds a NUL
// byte, which no name can contain.
bool ToCString(const ShortString& s, char (&out)[kShortStringCapacity + 1]);
