// CRC-32 by VPCLMULQDQ on 256-bit AVX2 registers, eight lanes of 32 bytes.
// Built with -mvpclmulqdq -mavx2 and run only where the processor has them.
#include "checksum/x86/clmul_fold.h"

namespace {

inline __m256i LoadWide(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i FoldWide(__m256i lane, __m256i k, __m256i next) {
  __m256i low = _mm256_clmulepi64_epi128(lane, k, 0x00);
  __m256i high = _mm256_clmulepi64_epi128(lane, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

}  // namespace

std::uint32_t CrcUpdateWideClmul(std::uint32_t crc, const unsigned char* p, std::size_t count) {
  if (count < kWideBlockBytes) return CrcUpdateClmul(crc, p, count);
  __m256i y[kLanes];
  for (unsigned i = 0; i < kLanes; ++i) y[i] = LoadWide(p + i * kWideLaneBytes);
  y[0] = _mm256_xor_si256(
      y[0],
      _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_cvtsi32_si128(static_cast<int>(crc)), 0));
  p += kWideBlockBytes;
  count -= kWideBlockBytes;

  const __m256i kWide = _mm256_set_epi64x(
      static_cast<long long>(kFoldWideHigh), static_cast<long long>(kFoldWideLow),
      static_cast<long long>(kFoldWideHigh), static_cast<long long>(kFoldWideLow));
  while (count >= kWideBlockBytes) {
    for (unsigned i = 0; i < kLanes; ++i)
      y[i] = FoldWide(y[i], kWide, LoadWide(p + i * kWideLaneBytes));
    p += kWideBlockBytes;
    count -= kWideBlockBytes;
  }

  const __m256i k256 =
      _mm256_set_epi64x(static_cast<long long>(kFold256High), static_cast<long long>(kFold256Low),
                        static_cast<long long>(kFold256High), static_cast<long long>(kFold256Low));
  __m256i y0 = y[0];
  for (unsigned i = 1; i < kLanes; ++i) y0 = FoldWide(y0, k256, y[i]);
  // The low half holds the earlier bytes: fold it onto the high half.
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  __m128i x0 = Fold(_mm256_castsi256_si128(y0), k128, _mm256_extracti128_si256(y0, 1));
  return FoldTail(x0, p, count);
}
