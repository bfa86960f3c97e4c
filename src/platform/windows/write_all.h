// The one way the Windows realisation hands bytes to a handle: a write that
// takes only a part is followed by the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_handle.h"

// A single ReadFile or WriteFile is given at most this much.
constexpr std::size_t kTransferMax = std::size_t{1} << 30;

// Writes count bytes; written tells how many went. Returns 0, or the Windows
// error of the write that failed; a write that takes nothing ends it with 0.
std::uint32_t WriteAll(HostHandle handle, const void* bytes, std::size_t count,
                       std::size_t& written);
