#include "platform/host_clock.h"

#include <time.h>

std::uint64_t HostMonotonicMilliseconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

// A signal's handler ends the sleep early (EINTR); it is not taken up again.
void HostPause(std::uint32_t milliseconds) {
  struct timespec pause = {static_cast<time_t>(milliseconds / 1000),
                           static_cast<long>(milliseconds % 1000) * 1000000};
  nanosleep(&pause, nullptr);
}
