// The folding arithmetic that the carry-less multiply kernels share: eight
// lanes are folded forward over the data, then folded into one 128-bit lane,
// reduced to 64 bits and to the 32-bit register by Barrett reduction. All
// arithmetic is in the bit-reflected domain of the polynomial, so no byte is
// swapped. Everything here has internal linkage: each kernel's file compiles
// its own copy with its own instruction set, and no copy can stand in for
// another file's code.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "checksum/crc_kernels.h"

namespace {

// The folding constants are remainders x^k mod P of the unreflected
// polynomial P = x^32 + 0x04C11DB7, bit-reflected and shifted left by one
// (the product of two reflected values comes out one bit short).
constexpr std::uint64_t kPolynomialFull = 0x104C11DB7ull;

constexpr std::uint64_t XPowerModP(unsigned k) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    if (r & (1ull << 32)) r ^= kPolynomialFull;
  }
  return r;
}

constexpr std::uint64_t Reflect(std::uint64_t v, unsigned bits) {
  std::uint64_t out = 0;
  for (unsigned i = 0; i < bits; ++i) out |= ((v >> i) & 1) << (bits - 1 - i);
  return out;
}

constexpr std::uint64_t FoldConstant(unsigned k) {
  return Reflect(XPowerModP(k), 32) << 1;
}

// floor(x^64 / P), the Barrett quotient.
constexpr std::uint64_t BarrettQuotient() {
  std::uint64_t q = 0;
  unsigned __int128 a = static_cast<unsigned __int128>(1) << 64;
  for (int shift = 32; shift >= 0; --shift) {
    if ((a >> (32 + shift)) & 1) {
      q |= 1ull << shift;
      a ^= static_cast<unsigned __int128>(kPolynomialFull) << shift;
    }
  }
  return q;
}

constexpr unsigned kLanes = 8;
constexpr std::uint64_t kFoldLanesLow = FoldConstant(kLanes * 128 + 32);
constexpr std::uint64_t kFoldLanesHigh = FoldConstant(kLanes * 128 - 32);
constexpr std::uint64_t kFoldWideLow = FoldConstant(kLanes * 256 + 32);
constexpr std::uint64_t kFoldWideHigh = FoldConstant(kLanes * 256 - 32);
constexpr std::uint64_t kFold256Low = FoldConstant(256 + 32);
constexpr std::uint64_t kFold256High = FoldConstant(256 - 32);
constexpr std::uint64_t kFold128Low = FoldConstant(128 + 32);
constexpr std::uint64_t kFold128High = FoldConstant(128 - 32);
constexpr std::uint64_t kFold64 = FoldConstant(64);
constexpr std::uint64_t kBarrettMu = Reflect(BarrettQuotient(), 33);
constexpr std::uint64_t kReflectedPolynomial = Reflect(kPolynomialFull, 33);

// The published constants for this polynomial, as a check of the derivation.
static_assert(FoldConstant(4 * 128 + 32) == 0x154442BD4ull);
static_assert(FoldConstant(4 * 128 - 32) == 0x1C6E41596ull);
static_assert(kFold128Low == 0x1751997D0ull && kFold128High == 0x0CCAA009Eull);
static_assert(kFold64 == 0x163CD6124ull);
static_assert(kBarrettMu == 0x1F7011641ull && kReflectedPolynomial == 0x1DB710641ull);

constexpr std::size_t kLaneBytes = 16;
constexpr std::size_t kBlockBytes = kLanes * kLaneBytes;
constexpr std::size_t kWideLaneBytes = 32;
constexpr std::size_t kWideBlockBytes = kLanes * kWideLaneBytes;

inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds the remaining whole 16-byte blocks into the lane, reduces it to the
// 32-bit register and finishes the last bytes with the table.
inline std::uint32_t FoldTail(__m128i x0, const unsigned char* p, std::size_t count) {
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  while (count >= kLaneBytes) {
    x0 = Fold(x0, k128, Load(p));
    p += kLaneBytes;
    count -= kLaneBytes;
  }

  // 128 bits to 64: the low half times x^96, added to the high half.
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i t = _mm_clmulepi64_si128(x0, k128, 0x10);
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), t);
  // 64 bits to 32 more, by x^64.
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  t = _mm_srli_si128(x0, 4);
  x0 = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), k64, 0x00);
  x0 = _mm_xor_si128(x0, t);
  // Barrett reduction to the 32-bit register.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrettMu),
                                         static_cast<long long>(kReflectedPolynomial));
  t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  x0 = _mm_xor_si128(x0, t);
  std::uint32_t crc = static_cast<std::uint32_t>(_mm_extract_epi32(x0, 1));

  return CrcUpdateSlicing16(crc, p, count);
}

}  // namespace
