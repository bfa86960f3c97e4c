#include "platform/break_key.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t requested = 0;
}

void NoteBreakRequest() {
  requested = 1;
}

bool BreakRequestPending() {
  return requested != 0;
}

bool TakeBreakRequest() {
  if (requested == 0) return false;
  requested = 0;
  return true;
}
