#include "text/data_name.h"

#include <cstring>

namespace {

bool IsDot(const char* part, std::size_t length) {
  return length == 1 && part[0] == '.';
}

bool IsDotDot(const char* part, std::size_t length) {
  return length == 2 && part[0] == '.' && part[1] == '.';
}

}  // namespace

bool CollapseDataName(const char* name, SeparatorTest isSeparator, char* out, std::size_t room) {
  const std::size_t length = std::strlen(name);
  if (length == 0 || length >= room || isSeparator(name[0]) || isSeparator(name[length - 1]))
    return false;
  std::size_t used = 0;
  bool lastIsName = false;
  for (std::size_t start = 0; start < length;) {
    std::size_t end = start;
    while (end < length && !isSeparator(name[end])) ++end;
    const char* part = name + start;
    const std::size_t partLength = end - start;
    lastIsName = false;
    if (IsDotDot(part, partLength)) {
      if (used == 0) return false;
      while (used > 0 && out[used - 1] != '/') --used;
      if (used > 0) --used;
    } else if (partLength != 0 && !IsDot(part, partLength)) {
      if (used > 0) out[used++] = '/';
      std::memcpy(out + used, part, partLength);
      used += partLength;
      lastIsName = true;
    }
    start = end + 1;
  }
  out[used] = '\0';
  return lastIsName;
}
