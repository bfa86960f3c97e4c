// The process services of the run: the standard descriptors, the break key,
// the operating system's interrupt request, the one write of the fatal report
// and the exit. Ctrl-C (SIGINT) is the break key: it only notes a request
// (break_key.h), which the console acts on after its next write. SIGTERM,
// SIGHUP and SIGQUIT are the operating system's interrupt request: the run
// ends at once with status 255, after the directory's pending flush. SIGINT,
// SIGHUP and SIGQUIT that the caller had set to be ignored (nohup, background
// jobs) stay ignored. SIGIO, the break of a TIC file's read lease, is
// answered at once (posix/lease_break.h).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t kInterruptStatus = 255;

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file the run opens can take their place (and receive console text).
void OpenStandardDescriptors();

void InstallRunHandlers();

// Puts back the default actions, with the break key and the interrupt request
// held back, since the process is about to exit with a status of its own.
void RestoreDefaultHandlers();

// The interrupt request held back through a TIC file's replacement and its
// report: HoldInterrupts before the replacement begins, LimitInterruptHold
// once its rename is done or given up, ReleaseInterrupts once the TIC file's
// report line and console line are written. One that arrives meanwhile is
// noted, and the driver ends the run when the hold is let go
// (InterruptRequested); but once the hold is limited, it ends the run at the
// latest kInterruptHoldSeconds after it came, from its own handler, so that
// a report line stuck in a full pipe cannot hold the run forever. On Windows
// the control handler's thread waits the same way, and ends the run itself.
// (The break key never acts inside a signal handler, only at the next
// console write, so it needs no holding.)
constexpr unsigned kInterruptHoldSeconds = 5;
void HoldInterrupts();
void LimitInterruptHold();
void ReleaseInterrupts();

// Whether an interrupt request arrived while it was held back; the driver
// then ends the run (status 255) as the request would have.
bool InterruptRequested();

// One write to standard output; failures are ignored.
void HostWriteStandardOutput(const char* bytes, std::size_t count);

[[noreturn]] void HostExit(std::uint8_t status);
