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

// Holds the interrupt request back until ReleaseInterrupts. One that arrived
// meanwhile is left for InterruptRequested to tell, so that the run ends
// once the TIC file replaced meanwhile has its report line (on Windows the
// control handler's thread ends it as soon as the hold is let go). (The
// break key never acts inside a signal handler, only at the next console
// write, so it needs no holding.)
void HoldInterrupts();
void ReleaseInterrupts();

// Whether an interrupt request arrived while it was held back; the driver
// then ends the run (status 255) as the request would have.
bool InterruptRequested();

// One write to standard output; failures are ignored.
void HostWriteStandardOutput(const char* bytes, std::size_t count);

[[noreturn]] void HostExit(std::uint8_t status);
