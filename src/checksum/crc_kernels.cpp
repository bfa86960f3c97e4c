#include "checksum/crc_kernels.h"

#include "platform/cpu_features.h"

const CrcTable* CrcTableRef = &kCrcTable;
CrcKernel CrcUpdate = CrcUpdateSlicing16;

namespace {

inline std::uint32_t Load32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

std::uint32_t CrcUpdateBytewise(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
  const CrcTable& table = *CrcTableRef;
  for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::uint32_t CrcUpdateSlicing16(std::uint32_t crc, const unsigned char* p, std::size_t count) {
  const CrcSlicingTables& t = kCrcSlicingTables;
  while (count >= 16) {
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

unsigned AvailableCrcKernels(NamedCrcKernel* out, unsigned room) {
  NamedCrcKernel all[5];
  unsigned n = 0;
  all[n++] = {"bytewise", CrcUpdateBytewise};
  all[n++] = {"slicing16", CrcUpdateSlicing16};
  CpuFeatures cpu = DetectCpuFeatures();
#if defined(__x86_64__)
  if (cpu.carrylessMultiply) all[n++] = {"clmul", CrcUpdateClmul};
  if (cpu.wideCarrylessMultiply) all[n++] = {"wideclmul", CrcUpdateWideClmul};
#endif
#if defined(__aarch64__)
  if (cpu.armCrc32) all[n++] = {"armcrc", CrcUpdateArmCrc};
#endif
  (void)cpu;
  unsigned copied = n < room ? n : room;
  for (unsigned i = 0; i < copied; ++i) out[i] = all[i];
  return copied;
}

void StartChecksum() {
  CrcTableRef = &kCrcTable;
  NamedCrcKernel kernels[5];
  unsigned n = AvailableCrcKernels(kernels, 5);
  CrcUpdate = kernels[n - 1].kernel;
}

void ForcePortableCrcKernelForTests() {
  CrcUpdate = CrcUpdateSlicing16;
}
