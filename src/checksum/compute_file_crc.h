// The CRC-32 of a data file's whole content. The caller has opened the file;
// ComputeFileCrc starts it again at its first byte with 1-byte records, reads
// it through one buffer of up to 62000 bytes (as large as memory allows,
// allocated and released per call) and leaves it open for the caller to
// close. A failed read leaves its code pending for the caller to test (the
// result is then of no use). With no memory at all the run stops with a
// message and status 1.
#pragma once

#include <cstdint>

#include "checksum/crc_kernels.h"
#include "checksum/data_file.h"

constexpr std::uint16_t kCrcBufferLimit = 62000;

std::uint32_t ComputeFileCrc(DataFile& file);
