#include "checksum/crc_kernels.h"

#include "platform/cpu_features.h"

namespace {

#if defined(NORKEL_X86_KERNELS)
constexpr CrcKernel kClmul = CrcUpdateClmul;
constexpr CrcKernel kWideClmul = CrcUpdateWideClmul;
#else
constexpr CrcKernel kClmul = nullptr;
constexpr CrcKernel kWideClmul = nullptr;
#endif
#if defined(NORKEL_ARM_KERNELS)
constexpr CrcKernel kArmCrc = CrcUpdateArmCrc;
#else
constexpr CrcKernel kArmCrc = nullptr;
#endif

constexpr CrcKernelEntry kKernels[] = {
    {"bytewise", CrcUpdateBytewise, CrcFeature::None, "nothing"},
    {"slicing16", CrcUpdateSlicing16, CrcFeature::None, "nothing"},
    {"clmul", kClmul, CrcFeature::CarrylessMultiply, "x86-64 PCLMULQDQ and SSE4.1"},
    {"armcrc", kArmCrc, CrcFeature::ArmCrc32, "AArch64 CRC32 instructions"},
    {"wideclmul", kWideClmul, CrcFeature::WideCarrylessMultiply, "x86-64 VPCLMULQDQ and AVX2"},
};
constexpr std::size_t kKernelCount = sizeof kKernels / sizeof kKernels[0];

// Builds the value from single bytes, so neither alignment nor the host's byte order matters.
inline std::uint32_t Load32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

bool Offers(const CpuFeatures& features, CrcFeature needs) {
  switch (needs) {
    case CrcFeature::None:
      return true;
    case CrcFeature::CarrylessMultiply:
      return features.carrylessMultiply;
    case CrcFeature::WideCarrylessMultiply:
      return features.wideCarrylessMultiply;
    case CrcFeature::ArmCrc32:
      return features.armCrc32;
  }
  return false;
}

}  // namespace

std::uint32_t CrcUpdateBytewise(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
  // With register 0xFFFFFFFF and byte 0xFE the index is 1, so the new register is 0x77073096 ^
  // 0x00FFFFFF = 0x77F8CF69.
  for (std::size_t i = 0; i < count; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::uint32_t CrcUpdateSlicing16(std::uint32_t crc, const unsigned char* p, std::size_t count) {
  const CrcSlicingTables& t = kCrcSlicingTables;
  while (count >= 16) {
    // The register meets only the first four bytes. Byte p[0] has 15 bytes after it in the block
    // and so uses row 15, while p[15] uses row 0.
    std::uint32_t a = Load32(p) ^ crc, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    p += 16;
    count -= 16;
  }
  while (count-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

const CrcKernelEntry* CrcKernelTable(std::size_t& count) {
  count = kKernelCount;
  return kKernels;
}

bool CrcKernelRuns(const CrcKernelEntry& entry, const CpuFeatures& cpu) {
  return entry.kernel != nullptr && Offers(cpu, entry.needs);
}

CrcKernel FastestCrcKernel(const CpuFeatures& cpu) {
  CrcKernel fastest = CrcUpdateBytewise;
  for (const CrcKernelEntry& entry : kKernels) {
    if (CrcKernelRuns(entry, cpu)) fastest = entry.kernel;
  }
  return fastest;
}
