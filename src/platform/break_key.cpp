#include "platform/break_key.h"

#include <atomic>

namespace {
// Lock-free, so that both a signal handler and another thread (where the host
// delivers the key on a thread of its own) may note it. The request's bits:
// 1 noted, 2 typed on the terminal.
std::atomic<std::uint8_t> requested{0};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

constexpr std::uint8_t kNoted = 1, kTyped = 2;
}  // namespace

void NoteBreakRequest(BreakRequest how) {
  requested.fetch_or(how == BreakRequest::kTypedOnTerminal ? kNoted | kTyped : kNoted);
}

bool BreakRequestPending() {
  return requested.load() != 0;
}

BreakRequest TakeBreakRequest() {
  const std::uint8_t taken = requested.exchange(0);
  if (taken == 0) return BreakRequest::kNone;
  return (taken & kTyped) != 0 ? BreakRequest::kTypedOnTerminal : BreakRequest::kSent;
}
