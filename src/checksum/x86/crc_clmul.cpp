// CRC-32 by PCLMULQDQ on 128-bit registers. Built with -mpclmul -msse4.1 and
// run only where the processor has them.
#include "checksum/x86/clmul_fold.h"

std::uint32_t CrcUpdateClmul(std::uint32_t crc, const unsigned char* p, std::size_t count) {
  if (count < kBlockBytes) return CrcUpdateSlicing16(crc, p, count);

  __m128i x[kLanes];
  for (unsigned i = 0; i < kLanes; ++i) x[i] = Load(p + i * kLaneBytes);
  // The register belongs to the first four bytes of data, which are the low 32 bits of lane 0.
  x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
  p += kBlockBytes;
  count -= kBlockBytes;

  const __m128i kLanesFold =
      _mm_set_epi64x(static_cast<long long>(kFoldLanesHigh), static_cast<long long>(kFoldLanesLow));
  // For a count of 300, 128 bytes are loaded above, one round takes 128 and FoldTail gets 44.
  while (count >= kBlockBytes) {
    for (unsigned i = 0; i < kLanes; ++i) x[i] = Fold(x[i], kLanesFold, Load(p + i * kLaneBytes));
    p += kBlockBytes;
    count -= kBlockBytes;
  }

  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  __m128i x0 = x[0];
  // Lane 0 holds the earliest bytes, so the lanes must be joined in ascending order.
  for (unsigned i = 1; i < kLanes; ++i) x0 = Fold(x0, k128, x[i]);
  return FoldTail(x0, p, count);
}
