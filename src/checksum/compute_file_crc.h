// The CRC-32 of a data file's whole content. The caller has opened the file
// and closes it; ComputeFileCrc reads it from where it stands (its first
// byte, after the open) to its end through one buffer of up to 62000 bytes,
// as large as memory allows, allocated and released per call. It stops
// early, and says why, when no memory at all can be had for the buffer
// (nothing is read), when the break key has been pressed (between two
// blocks) and when a read fails; ending the run is the caller's part. The
// CRC is then of no use.
#pragma once

#include <cstdint>

#include "checksum/crc_kernels.h"
#include "checksum/data_file.h"

constexpr std::uint16_t kCrcBufferLimit = 62000;

enum class CrcStop : std::uint8_t { kNone, kNoMemory, kBreakKey, kReadFailed };

struct FileCrc {
  std::uint32_t crc = 0;
  CrcStop stop = CrcStop::kNone;
  DosError code;  // kReadFailed: the read's DOS number
};

[[nodiscard]] FileCrc ComputeFileCrc(DataFile& file, CrcKernel kernel);
