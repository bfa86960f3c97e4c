#include "checksum/compute_file_crc.h"

#include "io/console.h"
#include "io/io_result.h"
#include "platform/memory.h"

namespace {
constexpr std::uint8_t kOutOfMemoryStatus = 1;
}

std::uint32_t ComputeFileCrc(DataFile& file) {
  std::uint16_t bufferSize = static_cast<std::uint16_t>(HostLargestBlock(kCrcBufferLimit));
  if (bufferSize == 0) {
    ConsoleShowMessage(MessageStart::AtCursor, MakeShortString("Not enough memory for CRC check !"),
                       ShortString{}, ShortString{});
    CheckIo();
    StopRun(kOutOfMemoryStatus, "Not enough memory for CRC check");
  }
  OpenDataFile(file, 1);
  if (IoPending()) return 0;
  auto* buffer = static_cast<unsigned char*>(HostAllocate(bufferSize));
  if (buffer == nullptr) FatalStop(kNoMemoryBlock, LocationOf(__FILE__, __LINE__));
  std::uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    std::uint16_t got = ReadBlock(file, buffer, bufferSize);
    if (IoPending()) break;
    crc = CrcUpdate(crc, buffer, got);
    // A payload may take long to read: Ctrl-C acts between blocks too.
    ConsoleCheckBreakKey();
    bool atEnd = DataAtEnd(file);
    if (IoPending() || atEnd || got < bufferSize) break;
  }
  HostRelease(buffer);
  return ~crc;
}
