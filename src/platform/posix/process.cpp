#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/break_key.h"
#include "platform/console_host.h"
#include "platform/current_directory.h"
#include "platform/handler_hold.h"
#include "platform/handler_reach.h"
#include "platform/posix/lease_break.h"
#include "platform/posix/retried_calls.h"
#include "platform/report_stream.h"

namespace {

constexpr int kInterruptSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// How an interrupt request is held back: while a replacement is made only
// noted; once it is done, noted and given kInterruptHoldSeconds at most,
// counted from its arrival, by an alarm. (Holding back in user space costs no
// system call, which matters since every TIC file's replacement is held.)
enum Hold : std::sig_atomic_t { kNotHeld, kHeld, kHeldAWhile };
HandlerReach& reach = handlerReach;

long MonotonicSecond() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// The alarm for a request noted: what is left of its time, a second at least.
void ArmInterruptAlarm() {
  const long waited = MonotonicSecond() - reach.notedAtSecond;
  const long left = static_cast<long>(kInterruptHoldSeconds) - waited;
  alarm(left > 1 ? static_cast<unsigned>(left) : 1);
}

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
  HostFlushDirectoryFromSignal();
  HostWriteStopReportFromSignal();
  _exit(kInterruptStatus);
}

void OnInterruptRequest(int) {
  if (reach.hold == kNotHeld) EndForInterrupt();
  if (!reach.interruptNoted)
    reach.notedAtSecond = static_cast<std::sig_atomic_t>(MonotonicSecond());
  reach.interruptNoted = 1;
  if (reach.hold == kHeldAWhile) ArmInterruptAlarm();
}

// The time of a request held back is up.
void OnInterruptAlarm(int) {
  if (reach.interruptNoted) EndForInterrupt();
}

sigset_t InterruptSet();

// While a handler runs, the other interrupt requests wait: a second one
// would otherwise end the run from inside the first's ending.
void SetAction(int signal, struct sigaction action) {
  if ((reach.ignoredAtStart >> signal & 1) != 0) return;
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
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
    reach.ignoredAtStart = reach.ignoredAtStart | 1 << signal;
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  for (int s : kInterruptSignals) sigaddset(&set, s);
  sigaddset(&set, SIGALRM);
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
  SetHandler(SIGALRM, OnInterruptAlarm);
}

void RestoreDefaultHandlers() {
  // The run is ending with its own status: a signal that comes now must not
  // replace that status with death by the signal's default action.
  sigset_t set = InterruptSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  SetHandler(SIGINT, SIG_DFL);
  for (int s : kInterruptSignals) SetHandler(s, SIG_DFL);
  alarm(0);
}

// The fences keep the compiler from moving the held work out of the hold.
void HoldInterrupts() {
  reach.hold = kHeld;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void LimitInterruptHold() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (reach.hold == kNotHeld) return;
  // A request noted before this line is given its alarm here, one noted after
  // by its handler.
  reach.hold = kHeldAWhile;
  if (reach.interruptNoted) ArmInterruptAlarm();
}

void ReleaseInterrupts() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  reach.hold = kNotHeld;
  // A request noted meanwhile is the driver's to act on now.
  if (reach.interruptNoted) alarm(0);
}

// A signal handler interrupts this very thread: there is nothing to wait for.
bool HoldHandlerReads() {
  return false;
}

void LetHandlerReadAgain(bool) {}

bool InterruptRequested() {
  return reach.interruptNoted != 0;
}

void HostExit(std::uint8_t status) {
  _exit(status);
}
