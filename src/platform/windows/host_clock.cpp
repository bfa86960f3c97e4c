#include "platform/host_clock.h"

#include <windows.h>

std::uint64_t HostMonotonicMilliseconds() {
  return GetTickCount64();
}

void HostPause(std::uint32_t milliseconds) {
  Sleep(milliseconds);
}
