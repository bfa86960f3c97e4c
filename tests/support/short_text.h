// Test support: ShortString to and from std::string, byte for byte. A
// string longer than a ShortString holds is refused, never cut.
#pragma once

#include <stdexcept>
#include <string>

#include "text/short_string.h"

inline ShortString S(const std::string& s) {
  if (s.size() > kShortStringCapacity) throw std::length_error("longer than a ShortString: " + s);
  return MakeShortString(s.data(), s.size());
}

inline std::string Str(const ShortString& s) {
  return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}
