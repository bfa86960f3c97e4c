// The CRC-32 of ISO 3309 / IEEE 802.3 / ZIP: reflected polynomial 0xEDB88320,
// register preset to 0xFFFFFFFF and complemented at the end. The byte-wise
// table and the slicing tables are built by the compiler, never at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;

using CrcTable = std::array<std::uint32_t, 256>;

// Entry i is what eight shift-and-XOR steps of the polynomial make of i.
constexpr CrcTable MakeCrcTable() {
  CrcTable table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    for (int step = 0; step < 8; ++step) v = (v & 1) ? (v >> 1) ^ kCrcPolynomial : v >> 1;
    table[i] = v;
  }
  return table;
}

inline constexpr CrcTable kCrcTable = MakeCrcTable();

static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

// Slicing tables: row k advances a byte that stands k bytes before the end of
// a 16-byte block; row 0 is the byte-wise table.
using CrcSlicingTables = std::array<CrcTable, 16>;

constexpr CrcSlicingTables MakeSlicingTables() {
  CrcSlicingTables rows{};
  rows[0] = kCrcTable;
  for (std::size_t k = 1; k < 16; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      std::uint32_t prev = rows[k - 1][i];
      rows[k][i] = (prev >> 8) ^ kCrcTable[prev & 0xFF];
    }
  }
  return rows;
}

inline constexpr CrcSlicingTables kCrcSlicingTables = MakeSlicingTables();
