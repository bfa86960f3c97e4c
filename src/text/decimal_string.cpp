#include "text/decimal_string.h"

std::size_t PutDecimal(std::uint64_t value, std::size_t minDigits, char* out) {
  char reversed[20];
  std::size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < minDigits && n < sizeof reversed) reversed[n++] = '0';
  for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}
