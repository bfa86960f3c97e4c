/*
 * Repeats WriteFile until all bytes are taken, an error occurs or a write takes nothing.
 */
#include "platform/windows/write_all.h"

#include <windows.h>

#include "platform/windows/win_types.h"

std::uint32_t WriteAll(HostHandle handle, const void* bytes, std::size_t count,
                       std::size_t& written) {
  written = 0;
  const char* p = static_cast<const char*>(bytes);
  while (written < count) {
    // The cap keeps ask within a DWORD: 3 GiB needs at least three writes.
    const std::size_t ask = count - written < kTransferMax ? count - written : kTransferMax;
    DWORD n = 0;
    if (!WriteFile(Win(handle), p + written, static_cast<DWORD>(ask), &n, nullptr))
      return GetLastError();
    if (n == 0) return 0;
    written += n;
  }
  return 0;
}
