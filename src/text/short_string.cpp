/*
 * Builds, cuts, joins and compares length-prefixed strings; whatever adds bytes ends in
 * AppendBytes, whose clamp keeps the length within the 255-byte array.
 */
#include "text/short_string.h"

#include <cstring>

ShortString MakeShortString(const void* bytes, std::size_t count) {
  ShortString s;
  AppendBytes(s, bytes, count);
  return s;
}

ShortString MakeShortString(const char* text) {
  return MakeShortString(text, std::strlen(text));
}

ShortString Slice(const ShortString& s, std::int16_t i, std::int16_t k) {
  ShortString out;
  if (i < 1) i = 1;
  if (k < 0) k = 0;
  if (i > s.length) return out;
  // From 5 bytes, i = 4 and k = 9 leave 2 available, so 2 are copied.
  int available = s.length - i + 1;
  int count = k < available ? k : available;
  AppendBytes(out, s.chars + (i - 1), static_cast<std::size_t>(count));
  return out;
}

void AppendBytes(ShortString& s, const void* bytes, std::size_t count) {
  std::size_t room = kShortStringCapacity - s.length;
  // Must come before the copy: it bounds the write and keeps the new length within 8 bits.
  if (count > room) count = room;
  std::memcpy(s.chars + s.length, bytes, count);
  s.length = static_cast<std::uint8_t>(s.length + count);
}

void Append(ShortString& s, const ShortString& tail) {
  AppendBytes(s, tail.chars, tail.length);
}

void AppendChar(ShortString& s, unsigned char c) {
  AppendBytes(s, &c, 1);
}

ShortString Concat(const ShortString& a, const ShortString& b) {
  ShortString out = a;
  Append(out, b);
  return out;
}

bool operator==(const ShortString& a, const ShortString& b) {
  // Lengths are compared first, so bytes beyond the length never count.
  return a.length == b.length && std::memcmp(a.chars, b.chars, a.length) == 0;
}

bool ToCString(const ShortString& s, char (&out)[kShortStringCapacity + 1]) {
  // A NUL inside would end the C string early and name something else.
  if (std::memchr(s.chars, 0, s.length) != nullptr) return false;
  std::memcpy(out, s.chars, s.length);
  out[s.length] = 0;
  return true;
}
