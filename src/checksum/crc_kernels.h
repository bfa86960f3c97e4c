// The CRC kernels: each folds a block of bytes into the running CRC register
// (preset and final complement are the caller's), so the result never depends
// on how a file is cut into blocks. The byte-wise table method is the
// reference; the others give the same numbers faster. StartChecksum sets the
// table reference and picks, once, the fastest kernel the processor offers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checksum/crc_tables.h"

using CrcKernel = std::uint32_t (*)(std::uint32_t crc, const unsigned char* bytes,
                                    std::size_t count);

// The table the byte-wise reference reads through; set by StartChecksum.
extern const CrcTable* CrcTableRef;

// The kernel ComputeFileCrc uses; set by StartChecksum.
extern CrcKernel CrcUpdate;

std::uint32_t CrcUpdateBytewise(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
std::uint32_t CrcUpdateSlicing16(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
#if defined(__x86_64__)
std::uint32_t CrcUpdateClmul(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
std::uint32_t CrcUpdateWideClmul(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
#endif
#if defined(__aarch64__)
std::uint32_t CrcUpdateArmCrc(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
#endif

struct NamedCrcKernel {
  const char* name;
  CrcKernel kernel;
};

// The kernels this processor can run, the reference first; returns how many.
unsigned AvailableCrcKernels(NamedCrcKernel* out, unsigned room);

void StartChecksum();

// Tests only: use the portable kernel whatever the processor offers.
void ForcePortableCrcKernelForTests();
