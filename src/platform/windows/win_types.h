// Where the Windows realisation's own types meet the platform's: a Windows
// handle carried as a HostHandle (host_handle.h) and back, and the unit in
// which Windows counts a file's times.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/host_handle.h"

inline HANDLE Win(HostHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

inline HostHandle Host(HANDLE handle) {
  return reinterpret_cast<HostHandle>(handle);
}

// FILETIME and the file information's times count 100-nanosecond ticks.
constexpr std::int64_t kTicksPerSecond = 10 * 1000 * 1000;
