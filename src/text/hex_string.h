// Upper-case hexadecimal text of a 32-bit value without leading zeros, padded
// with zeros on the left to min(minDigits, 8) digits; never empty.
#pragma once

#include <cstdint>

#include "text/short_string.h"

ShortString HexString(std::uint32_t value, std::uint8_t minDigits);
