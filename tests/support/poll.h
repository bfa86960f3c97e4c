// Test support: the one way a test waits for something a run does (a text on
// its console, a line in its strace log, a file it holds open, its end):
// asked again every half millisecond until it holds.
#pragma once

#include <chrono>
#include <functional>

// Long enough for a run under an emulator on a loaded machine; a wait that
// is answered returns at once.
constexpr std::chrono::milliseconds kPollLimit{60000};

// Whether done() came to hold within the limit. gaveUp() is asked too: once
// it holds (the run has ended, say), done() is asked a last time and decides.
bool PollUntil(
    const std::function<bool()>& done, const std::function<bool()>& gaveUp = [] { return false; },
    std::chrono::milliseconds limit = kPollLimit);
