/*
 * Writes bytes to standard output or standard error; without a usable handle it does nothing, and
 * a failed write is not reported.
 */
#include "platform/stream_write.h"

#include <windows.h>

#include "platform/windows/win_types.h"
#include "platform/windows/write_all.h"

void HostWriteStream(StandardStream stream, const char* bytes, std::size_t count) {
  HANDLE handle =
      GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::size_t written;
  WriteAll(Host(handle), bytes, count, written);
}
