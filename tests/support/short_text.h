// Test support: ShortString to and from std::string, byte for byte.
#pragma once

#include <string>

#include "text/short_string.h"

inline ShortString S(const std::string& s) {
  return MakeShortString(s.data(), s.size());
}

inline std::string Str(const ShortString& s) {
  return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}
