#include "checksum/compute_file_crc.h"

#include "platform/break_key.h"
#include "platform/memory.h"

FileCrc ComputeFileCrc(DataFile& file, CrcKernel kernel) {
  FileCrc result;
  const std::uint32_t bufferSize = HostLargestBlock(kCrcBufferLimit);
  auto* buffer = bufferSize == 0 ? nullptr : static_cast<unsigned char*>(HostAllocate(bufferSize));
  if (buffer == nullptr) {
    result.stop = CrcStop::kNoMemory;
    return result;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    std::size_t got = 0;
    result.code = ReadDataBlock(file, buffer, bufferSize, got);
    if (result.code) {
      result.stop = CrcStop::kReadFailed;
      break;
    }
    crc = kernel(crc, buffer, got);
    // A payload may take long to read: the break key is looked at between blocks.
    if (BreakRequestPending()) {
      result.stop = CrcStop::kBreakKey;
      break;
    }
    if (DataAtEnd(file) || got < bufferSize) break;
  }
  HostRelease(buffer);
  result.crc = ~crc;
  return result;
}
