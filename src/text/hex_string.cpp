/*
 * Walks the eight nibbles from the highest down, skipping leading zeros above the requested width.
 */
#include "text/hex_string.h"

ShortString HexString(std::uint32_t value, std::uint8_t minDigits) {
  ShortString result;
  unsigned threshold = minDigits;
  for (unsigned place = 8; place >= 1; --place) {
    unsigned nibble = (value >> (4 * (place - 1))) & 0xF;
    if (nibble == 0 && place > threshold) continue;
    unsigned char digit = static_cast<unsigned char>(0x30 + nibble + (nibble > 9 ? 7 : 0));
    result.chars[result.length++] = digit;
    // From the first digit on, lower zeros are kept: 0x105 gives "105".
    threshold = place;
  }
  // Reached only for value 0 with minDigits 0.
  if (threshold == 0) result.chars[result.length++] = '0';
  return result;
}
