#include "platform/process.h"

#include <windows.h>

#include "platform/break_key.h"
#include "platform/console_host.h"
#include "platform/current_directory.h"
#include "platform/report_stream.h"

namespace {

// Held by the main thread while a replacement is made (and from the run's end
// on): the control handler, on a thread of its own, waits for it before it
// ends the process.
CRITICAL_SECTION hold;
bool installed = false;

// The end of the run from the control handler's thread: io's teardown
// (io_result.cpp), step for step in its order.
[[noreturn]] void EndForInterrupt() {
  HostConsoleResetColoursFromSignal();
  HostFlushDirectory();
  HostWriteStopReportFromSignal();
  HostExit(kInterruptStatus);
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
      EnterCriticalSection(&hold);
      EndForInterrupt();
  }
}

}  // namespace

// Windows never hands a closed standard handle's number to another file, so
// nothing a run opens can take a standard handle's place.
void OpenStandardDescriptors() {}

void InstallRunHandlers() {
  InitializeCriticalSection(&hold);
  installed = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

// The handler stays: the break key only notes a request nobody takes now, and
// the interrupt request waits on the hold, which is never let go, until the
// process ends with its own status.
void RestoreDefaultHandlers() {
  HoldInterrupts();
}

void HoldInterrupts() {
  if (installed) EnterCriticalSection(&hold);
}

void ReleaseInterrupts() {
  if (installed) LeaveCriticalSection(&hold);
}

// The control handler's thread ends the run itself once the hold is let go.
bool InterruptRequested() {
  return false;
}

// As a POSIX host's _exit: nothing of the process runs after it, no library's
// clean-up either, and nothing is left to flush (every write went to the
// system at once). ExitProcess, right after the control handler's thread ran,
// sometimes ends under wine with the process killed (SIGKILL) instead.
void HostExit(std::uint8_t status) {
  TerminateProcess(GetCurrentProcess(), status);
  ExitProcess(status);
}
