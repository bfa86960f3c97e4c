#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/break_key.h"
#include "platform/console_host.h"
#include "platform/current_directory.h"
#include "platform/posix/lease_break.h"
#include "platform/posix/retried_calls.h"
#include "platform/report_stream.h"

namespace {

constexpr int kInterruptSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// While set, an interrupt request is only noted; it acts when the hold ends.
// (Holding back in user space costs no system call, which matters since every
// TIC file's replacement is held.)
volatile std::sig_atomic_t holdingInterrupts = 0;
volatile std::sig_atomic_t interruptNoted = 0;

// The signals the caller had set to be ignored when the run started.
bool ignoredAtStart[NSIG] = {};

// The terminal's driver sends the signal for a key typed there with
// si_code SI_KERNEL; kill(), sigqueue() and raise() give SI_USER, SI_QUEUE
// and SI_TKILL. The code says where the signal came from whatever the
// terminal's modes, the wrapper around the run, or the process group.
void OnBreakKey(int, siginfo_t* info, void*) {
  NoteBreakRequest(info != nullptr && info->si_code == SI_KERNEL ? BreakRequest::kTypedOnTerminal
                                                                 : BreakRequest::kSent);
}

void OnLeaseBreak(int) {
  GiveUpBrokenLease();
}

// The end of the run from a signal handler: the async-signal-safe part of
// io's teardown (io_result.cpp), step for step in its order.
[[noreturn]] void EndForInterrupt() {
  HostConsoleResetColoursFromSignal();
  HostFlushDirectory();
  HostWriteStopReportFromSignal();
  _exit(kInterruptStatus);
}

void OnInterruptRequest(int) {
  if (holdingInterrupts) {
    interruptNoted = 1;
    return;
  }
  EndForInterrupt();
}

sigset_t InterruptSet();

// While a handler runs, the other interrupt requests wait: a second one
// would otherwise end the run from inside the first's ending.
void SetAction(int signal, struct sigaction action) {
  if (ignoredAtStart[signal]) return;
  action.sa_mask = InterruptSet();
  action.sa_flags |= SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  SetAction(signal, action);
}

void NoteIgnored(int signal) {
  struct sigaction current = {};
  ignoredAtStart[signal] =
      sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  for (int s : kInterruptSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

void InstallRunHandlers() {
  for (int s : {SIGINT, SIGHUP, SIGQUIT}) NoteIgnored(s);
  SetHandler(SIGPIPE, SIG_IGN);
  // SIGIO is the break of the TIC file's lease, answered at once; it stays
  // answered until the process ends. A file-size limit makes writes fail
  // (and so shows as a full disk) rather than killing the run with SIGXFSZ.
  SetHandler(SIGIO, OnLeaseBreak);
  SetHandler(SIGXFSZ, SIG_IGN);
  struct sigaction breakKey = {};
  breakKey.sa_sigaction = OnBreakKey;
  breakKey.sa_flags = SA_SIGINFO;
  SetAction(SIGINT, breakKey);
  for (int s : kInterruptSignals) SetHandler(s, OnInterruptRequest);
}

void RestoreDefaultHandlers() {
  // The run is ending with its own status: a signal that comes now must not
  // replace that status with death by the signal's default action.
  sigset_t set = InterruptSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  SetHandler(SIGINT, SIG_DFL);
  for (int s : kInterruptSignals) SetHandler(s, SIG_DFL);
}

// The fences keep the compiler from moving the held work out of the hold.
void HoldInterrupts() {
  holdingInterrupts = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseInterrupts() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holdingInterrupts = 0;
}

bool InterruptRequested() {
  return interruptNoted != 0;
}

void HostExit(std::uint8_t status) {
  _exit(status);
}
