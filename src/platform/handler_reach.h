// What the run's signal handlers (POSIX) and its console-control thread
// (Windows) must reach, gathered in one struct. Besides it the platform keeps
// at namespace scope only what holds for the whole process (what the kernel
// offers, asked once: posix/beneath.cpp; on Windows the stand-in for the
// process's current directory, windows/wide_path.h, the arguments and the
// run's user, windows/file_security.cpp) and the tests' hooks. Everything the
// run keeps lives in the objects the driver makes and hands down
// (HostDirectory, HostConsole, HostReports). A signal handler may interrupt
// the main thread anywhere, so every field is a volatile sig_atomic_t or a
// lock-free atomic, and bytes (the colours' reset escape, the stop line's
// text) are written before the field that makes them seen. On Windows the
// control thread reads the stop line only once it holds the hold
// (process.cpp), and the main thread changes it only while holding it too.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>

#include "platform/host_handle.h"
#include "text/stop_line.h"

struct HandlerReach {
  // The break key's request (break_key.h): bits 1 noted, 2 typed on the
  // terminal. Set by the SIGINT handler or the control thread, taken by the
  // console after a write and by the waits between their steps.
  std::atomic<std::uint8_t> breakRequest{0};

  // The directory's stop line: set by the report (HostSetStopReport) as each
  // directory begins, written by the handler that ends the run.
  StopLine stop;

#if defined(_WIN32)
  // The hold (process.cpp): a mutex the main thread owns from a
  // replacement's start to its report line, made once by InstallRunHandlers.
  // holding is the main thread's own; limited is set and cleared by it, read
  // by the control thread; requested is set by the control thread.
  std::atomic<HostHandle> hold{0};
  bool holding = false;
  std::atomic<bool> limited{false};
  std::atomic<bool> requested{false};

  // The console, for the colours' reset: its handle and the colours it had
  // at the start, set by HostConsoleOpen before the handler is installed;
  // colourSent set by a write that sends a colour.
  std::atomic<HostHandle> consoleTarget{kNoHandle};
  std::atomic<std::uint16_t> startAttribute{0};
  std::atomic<bool> colourSent{false};

  // Where the stop line goes, set by HostOpenLog or
  // HostReportToStandardOutput before the handler is installed.
  std::atomic<HostHandle> reportTarget{kNoHandle};
  std::atomic<bool> reportStamped{false};
  std::atomic<bool> reportEchoed{false};
#else
  // The interrupt request's hold (process.cpp): hold set by the main thread
  // around each replacement and its report line, read by the handlers;
  // interruptNoted and notedAtSecond set by the handler of a request held
  // back, read by the main thread once the hold goes.
  volatile std::sig_atomic_t hold = 0;
  volatile std::sig_atomic_t interruptNoted = 0;
  volatile std::sig_atomic_t notedAtSecond = 0;  // CLOCK_MONOTONIC
  // The signals the caller had set to be ignored, a bit for each number
  // (all below 32): set by InstallRunHandlers before any handler is.
  volatile std::sig_atomic_t ignoredAtStart = 0;

  // The TIC file's read lease (files.cpp): leasedDescriptor set by
  // HostOpenRead once the lease is had and cleared by HostClose;
  // breakSignalled and leaseGivenUp cleared by HostOpenRead, set by SIGIO's
  // handler.
  volatile std::sig_atomic_t leasedDescriptor = -1;
  volatile std::sig_atomic_t breakSignalled = 0;
  volatile std::sig_atomic_t leaseGivenUp = 0;

  // The console, for the colours' reset: a copy of its descriptor and
  // escape set by HostConsoleOpen, colourSent by each flush before the bytes
  // that may send a colour; the handler never touches the console's render.
  volatile std::sig_atomic_t consoleFd = -1;
  volatile std::sig_atomic_t colourSent = 0;
  char resetEscape[16] = {};
  volatile std::sig_atomic_t resetLength = 0;

  // The directory's pending flush: its descriptor, a copy set while the run
  // holds the directory (current_directory.cpp); changed set by a rename,
  // cleared by the flush.
  volatile std::sig_atomic_t directoryFd = -1;
  volatile std::sig_atomic_t directoryChanged = 0;

  // Where the stop line goes, set by HostOpenLog or
  // HostReportToStandardOutput before the handlers are installed, and the
  // local time's offset from UTC, set before each line to the log.
  volatile std::sig_atomic_t reportFd = -1;
  volatile std::sig_atomic_t reportStamped = 0;
  volatile std::sig_atomic_t reportEchoed = 0;
  volatile std::sig_atomic_t utcOffset = 0;
#endif
};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic<HostHandle>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

extern HandlerReach handlerReach;
