/*
 * Holds the Windows side of command-line and path syntax, and writes a directory as escaped text
 * for the report. Whether its units come from the argument or from its bytes, each goes through
 * PutUnit, so both sources are escaped alike.
 */
#include "platform/host_conventions.h"

#include <cstring>

#include "platform/windows/argument_text.h"
#include "platform/windows/name_text.h"
#include "text/hex_string.h"
#include "text/report_escape.h"

namespace {

std::size_t PutUnit(std::uint16_t unit, char* out) {
  if (unit == '\\') {
    out[0] = '\\';
    return 1;
  }
  unsigned char byte;
  if (NameByteOf(unit, byte)) return PutEscapedByte(byte, out);
  const ShortString hex = HexString(unit, 4);
  out[0] = '\\';
  out[1] = 'u';
  std::memcpy(out + 2, hex.chars, 4);
  return 6;
}

}  // namespace

const char kHostPathSeparator = '\\';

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
      n += PutUnit(static_cast<std::uint16_t>(*p), out + n);
    return n;
  }
  for (const char* p = directory; *p != '\0'; ++p)
    n += PutUnit(NameUnitOf(static_cast<unsigned char>(*p)), out + n);
  return n;
}
