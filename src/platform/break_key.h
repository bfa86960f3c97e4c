// The break key: Ctrl-C (SIGINT; on Windows also Ctrl-Break, on the thread
// the system starts for it) only notes a request here; the console takes it
// after its next write and ends the run, and waits that may take long (the
// lock, a CRC) look at it between their steps.
#pragma once

// Async-signal-safe and safe from any thread: notes the request.
void NoteBreakRequest();

// Whether a request is noted and not yet taken.
bool BreakRequestPending();

// Returns whether a request was noted, and takes it.
bool TakeBreakRequest();
