// What the main thread takes while it changes what the console-control
// thread reads (handler_reach.h): on Windows the hold that thread waits on
// (process.cpp), so that it never reads a stop line half set; on POSIX,
// where a handler interrupts the thread itself and each change makes itself
// seen (text/stop_line.h), nothing.
#pragma once

// Whether this call took the hold (it may be held already), for
// LetHandlerReadAgain.
[[nodiscard]] bool HoldHandlerReads();
void LetHandlerReadAgain(bool took);
