// The host's sense of time for waits: a clock that only goes forward (the
// wall clock may be set back while a run waits), and a pause.
#pragma once

#include <cstdint>

// Milliseconds since some moment before the run; only differences count.
std::uint64_t HostMonotonicMilliseconds();

// Does nothing for up to milliseconds. On POSIX hosts a signal cuts it
// short; on Windows, where the break key comes on a thread of its own, it
// runs its course, so callers keep it short.
void HostPause(std::uint32_t milliseconds);
