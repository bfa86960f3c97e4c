#include "text/report_escape.h"

#include "text/hex_string.h"

namespace {

std::size_t PutHexEscape(unsigned char byte, char* out) {
  const ShortString hex = HexString(byte, 2);
  out[0] = '\\';
  out[1] = 'x';
  out[2] = static_cast<char>(hex.chars[0]);
  out[3] = static_cast<char>(hex.chars[1]);
  return kEscapedByteMax;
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
