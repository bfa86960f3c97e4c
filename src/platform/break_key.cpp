#include "platform/break_key.h"

#include "platform/handler_reach.h"

namespace {
constexpr std::uint8_t kNoted = 1, kTyped = 2;
}  // namespace

// Lock-free, so that both a signal handler and another thread (where the host
// delivers the key on a thread of its own) may note it.
void NoteBreakRequest(BreakRequest how) {
  handlerReach.breakRequest.fetch_or(how == BreakRequest::kTypedOnTerminal ? kNoted | kTyped
                                                                           : kNoted);
}

bool BreakRequestPending() {
  return handlerReach.breakRequest.load() != 0;
}

BreakRequest TakeBreakRequest() {
  const std::uint8_t taken = handlerReach.breakRequest.exchange(0);
  if (taken == 0) return BreakRequest::kNone;
  return (taken & kTyped) != 0 ? BreakRequest::kTypedOnTerminal : BreakRequest::kSent;
}
