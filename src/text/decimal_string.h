// Decimal text of an unsigned value, padded with zeros on the left to at
// least minDigits digits; never empty. Plain arithmetic into the caller's
// buffer, so a signal handler may use it.
#pragma once

#include <cstddef>
#include <cstdint>

// The most digits a value has.
constexpr std::size_t kDecimalDigitsMax = 20;

// Writes the digits to out (room for kDecimalDigitsMax; a minDigits above
// that gives kDecimalDigitsMax) and returns their number.
std::size_t PutDecimal(std::uint64_t value, std::size_t minDigits, char* out);
