#include "text/report_escape.h"

#include <cstring>

#include "text/hex_string.h"

namespace {

// The words that report lines write among the names and values of their
// lists (io/report.cpp): "size" before a Size line's number, "none" for no
// CRC line dropped and "-" for a CRC line without a value.
constexpr const char* kListWords[] = {"size", "none", "-"};

std::size_t PutHexEscape(unsigned char byte, char* out) {
  const ShortString hex = HexString(byte, 2);
  out[0] = '\\';
  out[1] = 'x';
  out[2] = static_cast<char>(hex.chars[0]);
  out[3] = static_cast<char>(hex.chars[1]);
  return kEscapedByteMax;
}

bool IsListWord(const unsigned char* bytes, std::size_t count) {
  for (const char* word : kListWords)
    if (std::strlen(word) == count && std::memcmp(word, bytes, count) == 0) return true;
  return false;
}

}  // namespace

std::size_t PutEscapedByte(unsigned char byte, char* out) {
  if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  return PutHexEscape(byte, out);
}

std::size_t PutEscapedPathByte(unsigned char byte, unsigned char next, char* out) {
  if (byte == ':' && next == ' ') return PutHexEscape(byte, out);
  return PutEscapedByte(byte, out);
}

std::size_t PutEscapedField(const unsigned char* bytes, std::size_t count, bool whole, char* out) {
  const bool word = whole && IsListWord(bytes, count);
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = bytes[i];
    const bool separating = byte == ',' || byte == '(' || byte == ')';
    n += separating || (word && i == 0) ? PutHexEscape(byte, out + n)
                                        : PutEscapedByte(byte, out + n);
  }
  return n;
}
