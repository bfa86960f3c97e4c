/*
 * Asks done() before looking at the clock, so a condition that already holds gives true even with
 * a limit of zero.
 */
#include "support/poll.h"

#include <thread>

bool PollUntil(const std::function<bool()>& done, const std::function<bool()>& gaveUp,
               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (gaveUp() || std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}
