// Test support: runs started with the interrupt signals at their default
// action, whatever the test itself was started with.
#pragma once

#include <signal.h>

#include <cstddef>
#include <iterator>

// While it stands, runs start with these signals at their default action, as
// from a terminal. A test started in the background would otherwise hand on
// ignored SIGINT and SIGQUIT, which the run rightly keeps ignored.
class DefaultSignals {
 public:
  DefaultSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      sigaction(kSignals[i], &action, &saved_[i]);
  }
  ~DefaultSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      sigaction(kSignals[i], &saved_[i], nullptr);
  }
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGHUP, SIGQUIT, SIGTERM};
  struct sigaction saved_[std::size(kSignals)] = {};
};
