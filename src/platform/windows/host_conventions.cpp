#include "platform/host_conventions.h"

#include <cstring>

#include "platform/windows/argument_text.h"
#include "platform/windows/name_text.h"
#include "text/hex_string.h"
#include "text/report_escape.h"

namespace {

// next is the unit that follows (0 at the end), for the colon before a space.
std::size_t PutUnit(std::uint16_t unit, std::uint16_t next, char* out) {
  if (unit == '\\') {
    out[0] = '\\';
    return 1;
  }
  unsigned char byte;
  if (NameByteOf(unit, byte)) return PutEscapedPathByte(byte, next == ' ' ? ' ' : 0, out);
  const ShortString hex = HexString(unit, 4);
  out[0] = '\\';
  out[1] = 'u';
  std::memcpy(out + 2, hex.chars, 4);
  return 6;
}

}  // namespace

const char kHostPathSeparator = '\\';

const char kHostLineEnd[] = "\r\n";
const std::size_t kHostLineEndLength = sizeof kHostLineEnd - 1;

bool HostIsHelpWord(const char* word) {
  return std::strcmp(word, "/?") == 0;
}

bool HostIsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

// From the characters given where the directory is an argument, else from
// its bytes.
std::size_t HostPutReportDirectory(const char* directory, char* out) {
  std::size_t n = 0;
  if (const wchar_t* units = ArgumentUtf16(directory)) {
    for (const wchar_t* p = units; *p != L'\0'; ++p)
      n += PutUnit(static_cast<std::uint16_t>(p[0]), static_cast<std::uint16_t>(p[1]), out + n);
    return n;
  }
  for (const char* p = directory; *p != '\0'; ++p)
    n += PutUnit(NameUnitOf(static_cast<unsigned char>(p[0])), p[1] == ' ' ? ' ' : 0, out + n);
  return n;
}
