// CRC-32 by the ARMv8 CRC32 instructions, which compute this very polynomial
// in the reflected form the register is kept in. Built with -march=armv8-a+crc
// and run only where the processor has them.
#include <arm_acle.h>

#include <cstring>

#include "checksum/crc_kernels.h"

std::uint32_t CrcUpdateArmCrc(std::uint32_t crc, const unsigned char* p, std::size_t count) {
  while (count > 0 && (reinterpret_cast<std::uintptr_t>(p) & 7) != 0) {
    crc = __crc32b(crc, *p++);
    --count;
  }
  while (count >= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    crc = __crc32d(crc, w[0]);
    crc = __crc32d(crc, w[1]);
    crc = __crc32d(crc, w[2]);
    crc = __crc32d(crc, w[3]);
    p += 32;
    count -= 32;
  }
  while (count >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    crc = __crc32d(crc, w);
    p += 8;
    count -= 8;
  }
  while (count-- > 0) crc = __crc32b(crc, *p++);
  return crc;
}
