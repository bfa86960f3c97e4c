#include "platform/process.h"

#include <windows.h>

#include "platform/break_key.h"
#include "platform/console_host.h"
#include "platform/current_directory.h"
#include "platform/handler_hold.h"
#include "platform/handler_reach.h"
#include "platform/report_stream.h"
#include "platform/windows/win_types.h"

namespace {

// Owned by the main thread from the start of a replacement until the TIC
// file's report line is written (and from the run's end on): the control
// handler, on a thread of its own, waits for it before it ends the process;
// once the hold is limited (the rename is done), for kInterruptHoldSeconds
// at most from the request's arrival. A mutex rather than a critical
// section, so that the wait can end. Its state is in handler_reach.h.
HandlerReach& reach = handlerReach;
constexpr DWORD kLookMilliseconds = 50;  // between the handler's looks at the hold

HANDLE Hold() {
  return Win(reach.hold.load());
}

// The end of the run from the control handler's thread: io's teardown
// (io_result.cpp), step for step in its order.
[[noreturn]] void EndForInterrupt() {
  HostConsoleResetColoursFromSignal();
  // The run ends with the interrupt's status, whatever the flush came to.
  HostFlushDirectoryFromSignal();
  HostWriteStopReportFromSignal();
  HostExit(kInterruptStatus);
}

// Waits for the main thread to let the hold go, or, once it is limited, for
// the time a request may be held back.
void WaitForTheHold() {
  const ULONGLONG arrived = GetTickCount64();
  for (;;) {
    const DWORD got = WaitForSingleObject(Hold(), kLookMilliseconds);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return;
    if (reach.limited && GetTickCount64() - arrived >= ULONGLONG{kInterruptHoldSeconds} * 1000)
      return;
  }
}

// Ctrl-C and Ctrl-Break are the break key. Closing the console window and the
// system's shutdown are the interrupt request: returning from them would end
// the process with 0xC000013A, so the handler ends it itself. A logoff is
// ignored, as services do, since a task in session 0 gets one whenever any
// user logs off.
BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      NoteBreakRequest();
      return TRUE;
    case CTRL_LOGOFF_EVENT:
      return TRUE;
    default:
      reach.requested = true;
      WaitForTheHold();
      EndForInterrupt();
  }
}

}  // namespace

// Windows never hands a closed standard handle's number to another file, so
// nothing a run opens can take a standard handle's place.
void OpenStandardDescriptors() {}

void InstallRunHandlers() {
  reach.hold = Host(CreateMutexW(nullptr, FALSE, nullptr));
  SetConsoleCtrlHandler(OnControl, TRUE);
}

// The handler stays: the break key only notes a request nobody takes now, and
// the interrupt request waits on the hold, which is never let go, until the
// process ends with its own status.
void RestoreDefaultHandlers() {
  reach.limited = false;
  HoldInterrupts();
}

void HoldInterrupts() {
  if (Hold() == nullptr || reach.holding) return;
  WaitForSingleObject(Hold(), INFINITE);
  reach.holding = true;
}

void LimitInterruptHold() {
  if (reach.holding) reach.limited = true;
}

void ReleaseInterrupts() {
  if (!reach.holding) return;
  reach.limited = false;
  reach.holding = false;
  ReleaseMutex(Hold());
}

// A request the handler's thread has taken: the run ends now rather than
// begin another TIC file (whichever of the two threads gets there first
// ends it).
bool InterruptRequested() {
  return reach.requested;
}

// The stop line is changed only while the control thread waits.
bool HoldHandlerReads() {
  if (reach.holding) return false;
  HoldInterrupts();
  return reach.holding;
}

void LetHandlerReadAgain(bool took) {
  if (took) ReleaseInterrupts();
}

// As a POSIX host's _exit: nothing of the process runs after it, no library's
// clean-up either, and nothing is left to flush (every write went to the
// system at once). ExitProcess, right after the control handler's thread ran,
// sometimes ends under wine with the process killed (SIGKILL) instead.
void HostExit(std::uint8_t status) {
  TerminateProcess(GetCurrentProcess(), status);
  ExitProcess(status);
}
