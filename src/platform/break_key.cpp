#include "platform/break_key.h"

#include <atomic>

namespace {
// Lock-free, so that both a signal handler and another thread (where the host
// delivers the key on a thread of its own) may note it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void NoteBreakRequest() {
  requested.store(true);
}

bool BreakRequestPending() {
  return requested.load();
}

bool TakeBreakRequest() {
  return requested.exchange(false);
}
