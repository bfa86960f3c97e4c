// The process-wide I/O result code and the ways the run ends. Every file
// operation stores its failure code here (replacing a pending one) and never
// clears it; only TakeIoResult clears it. Each call site either tests the code
// (TakeIoResult, then acts itself) or checks it (CheckIo: a pending code ends
// the run with the fatal report on standard output, exit status = the code).
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"
#include "text/short_string.h"

// Codes of the run's own, beside the DOS numbers of the host's failures.
constexpr std::uint16_t kDiskFull = kDosDiskFull;
constexpr std::uint16_t kFileNotBound = 102;
constexpr std::uint16_t kFileNotOpen = 103;
constexpr std::uint16_t kNotOpenForReading = 104;
constexpr std::uint16_t kNotOpenForWriting = 105;
constexpr std::uint16_t kNoMemoryBlock = 203;

// Where in the program a fatal stop was found: a number for the source file
// (see the table in io_result.cpp) and the line.
struct CodeLocation {
  std::uint16_t file;
  std::uint16_t line;
};

// Whether a code is pending.
bool IoPending();

// A failing operation's code, which replaces a pending one; 0 stores nothing.
void SetIoResult(std::uint16_t code);

// The pending code, cleared: 0 when none is pending.
std::uint16_t TakeIoResult();

// The first failure a run passed over (a TIC file it could not rewrite) and
// went on; it becomes the status of a run that otherwise ends normally.
void NoteRunFailure(std::uint16_t code);
std::uint16_t RunFailure();

CodeLocation LocationOf(const char* sourceFile, unsigned line);

// " (error NNN)": a code as the messages show it, in three decimal digits.
// A code of the run is never 0 (0 is "no failure") and fits eight bits, since
// it may become the exit status.
ShortString ErrorTail(std::uint16_t code);

void CheckIo(const char* sourceFile = __builtin_FILE(), unsigned line = __builtin_LINE());

// Ends the run: closes the console, removes the run's signal handlers, flushes
// the directory if a rename changed it, writes the directory's report line
// "STOPPED Error ccc at ffff:llll." where reports are wanted, writes
// "Error ccc at ffff:llll." CR LF to standard output in one write, exits with
// code.
[[noreturn]] void FatalStop(std::uint16_t code, CodeLocation where);

// Ends a run that stops early (the break key, no memory for the CRC), with
// the directory's report line "STOPPED" and the reason.
[[noreturn]] void StopRun(std::uint8_t status, const char* reason);

// Ends the run without a report, after the directory's pending flush. Files
// still open are neither flushed nor closed.
[[noreturn]] void EndRun(std::uint8_t status);
