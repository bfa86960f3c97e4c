// What the platform hands out for an open file or directory: the host's own
// handle (a descriptor, or a Windows handle) in a number wide enough for
// either. Callers only keep it and hand it back.
#pragma once

#include <cstdint>

using HostHandle = std::intptr_t;
constexpr HostHandle kNoHandle = -1;
