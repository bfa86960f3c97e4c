#include "platform/windows/name_text.h"

#include <algorithm>
#include <array>

#include "text/cp437.h"

namespace {

struct UpperByte {
  std::uint16_t unit;
  unsigned char byte;
};

// The upper half sorted by its units, for the way back.
using UpperTable = std::array<UpperByte, 128>;

UpperTable SortedUpperHalf() {
  UpperTable table;
  for (unsigned i = 0; i < 128; ++i) {
    const auto byte = static_cast<unsigned char>(0x80 + i);
    table[i] = {Cp437Glyph(byte), byte};
  }
  std::sort(table.begin(), table.end(),
            [](const UpperByte& a, const UpperByte& b) { return a.unit < b.unit; });
  return table;
}

const UpperTable& UpperHalf() {
  static const UpperTable table = SortedUpperHalf();
  return table;
}

}  // namespace

std::uint16_t NameUnitOf(unsigned char byte) {
  return byte < 0x80 ? byte : Cp437Glyph(byte);
}

bool NameByteOf(std::uint16_t unit, unsigned char& byte) {
  if (unit < 0x80) {
    byte = static_cast<unsigned char>(unit);
    return true;
  }
  const UpperTable& table = UpperHalf();
  // Finds the first entry not below unit, which is a match only if it is equal; this needs the
  // table's sort order.
  auto at = std::lower_bound(table.begin(), table.end(), unit,
                             [](const UpperByte& e, std::uint16_t u) { return e.unit < u; });
  if (at == table.end() || at->unit != unit) return false;
  byte = at->byte;
  return true;
}

char ShownByteOf(std::uint16_t unit) {
  unsigned char byte;
  return NameByteOf(unit, byte) ? static_cast<char>(byte) : '?';
}

bool NameFromUtf16(const wchar_t* units, std::size_t count, char* out, std::size_t room) {
  // Equality is refused too, as the NUL needs a place.
  if (count >= room) return false;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char byte;
    // On failure out may hold a partial name without a NUL.
    if (!NameByteOf(static_cast<std::uint16_t>(units[i]), byte)) return false;
    out[i] = static_cast<char>(byte);
  }
  out[count] = '\0';
  return true;
}
