// The break key: Ctrl-C (SIGINT; on Windows also Ctrl-Break, on the thread
// the system starts for it) only notes a request here; the console takes it
// after its next write and ends the run, and waits that may take long (the
// lock, a CRC) look at it between their steps. A request keeps whether the
// key was typed on the terminal (whose driver may have echoed it as "^C")
// rather than sent by another program (kill).
#pragma once

#include <cstdint>

enum class BreakRequest : std::uint8_t {
  kNone,
  kSent,             // by another program, or by a console that echoes nothing
  kTypedOnTerminal,  // by the terminal's driver, for a key typed there
};

// Async-signal-safe and safe from any thread: notes the request. Of several
// requests before one is taken, a key typed on the terminal counts.
void NoteBreakRequest(BreakRequest how = BreakRequest::kSent);

// Whether a request is noted and not yet taken.
bool BreakRequestPending();

// The request noted (kNone for none), which is then taken.
[[nodiscard]] BreakRequest TakeBreakRequest();
