/*
 * Pulls blocks through ReadBlock and passes the running register through CrcUpdate until a
 * failure, the break key or the file's end stops the loop.
 */
#include "checksum/compute_file_crc.h"

#include "io/io_result.h"
#include "platform/break_key.h"
#include "platform/memory.h"

std::uint32_t ComputeFileCrc(DataFile& file, CrcStop& stop) {
  stop = CrcStop::kNone;
  std::uint16_t bufferSize = static_cast<std::uint16_t>(HostLargestBlock(kCrcBufferLimit));
  if (bufferSize == 0) {
    stop = CrcStop::kNoMemory;
    return 0;
  }
  auto* buffer = static_cast<unsigned char*>(HostAllocate(bufferSize));
  if (buffer == nullptr) FatalStop(kNoMemoryBlock, LocationOf(__FILE__, __LINE__));
  std::uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    std::uint16_t got = ReadBlock(file, buffer, bufferSize);
    if (IoPending()) break;
    crc = CrcUpdate(crc, buffer, got);
    // A payload may take long to read: the break key is looked at between blocks.
    if (BreakRequestPending()) {
      stop = CrcStop::kBreakKey;
      break;
    }
    // DataAtEnd can set a code too, hence the second IoPending test.
    bool atEnd = DataAtEnd(file);
    if (IoPending() || atEnd || got < bufferSize) break;
  }
  HostRelease(buffer);
  // An empty file adds no bytes, so the preset 0xFFFFFFFF is complemented to 0.
  return ~crc;
}
