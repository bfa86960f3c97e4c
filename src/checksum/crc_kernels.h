// The CRC kernels: each folds a block of bytes into the running CRC register
// (preset and final complement are the caller's), so the result never depends
// on how a file is cut into blocks. The byte-wise table method is the
// reference; the others give the same numbers faster. One constant table
// names every kernel with the processor feature it needs; the run picks, once
// at its start, the fastest one this processor can run (FastestCrcKernel)
// and hands it to every CRC it computes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checksum/crc_tables.h"
#include "platform/cpu_features.h"

using CrcKernel = std::uint32_t (*)(std::uint32_t crc, const unsigned char* bytes,
                                    std::size_t count);

std::uint32_t CrcUpdateBytewise(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
std::uint32_t CrcUpdateSlicing16(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
// Built only for the processors that have them (checksum/x86/, checksum/arm/).
std::uint32_t CrcUpdateClmul(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
std::uint32_t CrcUpdateWideClmul(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
std::uint32_t CrcUpdateArmCrc(std::uint32_t crc, const unsigned char* bytes, std::size_t count);

enum class CrcFeature { None, CarrylessMultiply, WideCarrylessMultiply, ArmCrc32 };

struct CrcKernelEntry {
  const char* name;
  CrcKernel kernel;  // nullptr when this build's processor has no such instructions
  CrcFeature needs;
  const char* needsText;  // what the processor must offer, for people to read
};

// Every kernel, the reference first and the fastest last: the table's order
// is the order of preference, and FastestCrcKernel takes the last one this
// processor runs.
const CrcKernelEntry* CrcKernelTable(std::size_t& count);

// Whether a processor that offers cpu can run the kernel.
[[nodiscard]] bool CrcKernelRuns(const CrcKernelEntry& entry, const CpuFeatures& cpu);

[[nodiscard]] CrcKernel FastestCrcKernel(const CpuFeatures& cpu);
