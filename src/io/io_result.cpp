#include "io/io_result.h"

#include <cassert>
#include <cstring>

#include "platform/console_host.h"
#include "platform/current_directory.h"
#include "platform/process.h"
#include "platform/report_stream.h"
#include "text/decimal_string.h"
#include "text/hex_string.h"

namespace {

// The process-wide result code of the file operations: 0, or the code of the
// latest failure that nobody has taken yet.
std::uint16_t IoResultCode = 0;
std::uint16_t RunFailureCode = 0;

struct SourceNumber {
  const char* path;  // the end of the source path
  std::uint16_t number;
};

// The first number of a fatal report's location: which source file the stop
// was found in. The second number is the line in that file.
constexpr SourceNumber kSourceNumbers[] = {
    {"driver/run.cpp", 0x0101},
    {"tic/process_tic_file.cpp", 0x0201},
    {"checksum/compute_file_crc.cpp", 0x0301},
};

bool EndsWith(const char* text, const char* tail) {
  std::size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && std::strcmp(text + n - m, tail) == 0 && (n == m || text[n - m - 1] == '/');
}

}  // namespace

bool IoPending() {
  return IoResultCode != 0;
}

void SetIoResult(std::uint16_t code) {
  if (code != 0) IoResultCode = code;
}

std::uint16_t TakeIoResult() {
  std::uint16_t code = IoResultCode;
  IoResultCode = 0;
  return code;
}

void NoteRunFailure(std::uint16_t code) {
  // It becomes the exit status: a code of the run is never 0 and fits eight bits.
  assert(code != 0 && code <= 0xFF);
  if (RunFailureCode == 0) RunFailureCode = code;
}

std::uint16_t RunFailure() {
  return RunFailureCode;
}

ShortString ErrorTail(std::uint16_t code) {
  assert(code != 0 && code < 1000);
  ShortString tail = MakeShortString(" (error ");
  char digits[10];
  AppendBytes(tail, digits, PutDecimal(code, 3, digits));
  AppendChar(tail, ')');
  return tail;
}

CodeLocation LocationOf(const char* sourceFile, unsigned line) {
  CodeLocation where{0, static_cast<std::uint16_t>(line)};
  for (const SourceNumber& s : kSourceNumbers) {
    if (EndsWith(sourceFile, s.path)) where.file = s.number;
  }
  return where;
}

void CheckIo(const char* sourceFile, unsigned line) {
  if (IoResultCode != 0) FatalStop(IoResultCode, LocationOf(sourceFile, line));
}

namespace {

// What every end of the run does first: the console closed, the signals'
// handlers gone, the directory's renames made durable; the directory's stop
// line follows where the run stops early. The interrupt request's handler
// does the same steps in the same order, those that a handler may
// (process.cpp of each host in platform/).
void TearDown() {
  HostConsoleClose();
  RestoreDefaultHandlers();
  HostFlushDirectory();
}

}  // namespace

void FatalStop(std::uint16_t code, CodeLocation where) {
  TearDown();
  // All codes that arise are below 1000 and every location fits 16 bits.
  char report[] = "Error 000 at 0000:0000.\r\n";
  PutDecimal(code, 3, report + 6);
  std::memcpy(report + 13, HexString(where.file, 4).chars, 4);
  std::memcpy(report + 18, HexString(where.line, 4).chars, 4);
  char reason[sizeof report - 2];
  std::memcpy(reason, report, sizeof reason - 1);
  reason[sizeof reason - 1] = '\0';
  HostWriteStopReport(reason);
  HostWriteStandardOutput(report, sizeof report - 1);
  HostExit(static_cast<std::uint8_t>(code));
}

void StopRun(std::uint8_t status, const char* reason) {
  TearDown();
  HostWriteStopReport(reason);
  HostExit(status);
}

void EndRun(std::uint8_t status) {
  TearDown();
  HostExit(status);
}
