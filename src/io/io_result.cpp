#include "io/io_result.h"

#include <cstring>

#include "io/report.h"
#include "platform/console_host.h"
#include "platform/current_directory.h"
#include "platform/process.h"

std::uint16_t IoResultCode = 0;
std::uint16_t RunFailureCode = 0;

namespace {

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

char HexDigit(unsigned v) {
  return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
}

void PutHex4(std::uint16_t v, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = HexDigit((v >> (12 - 4 * i)) & 0xF);
}

}  // namespace

std::uint16_t TakeIoResult() {
  std::uint16_t code = IoResultCode;
  IoResultCode = 0;
  return code;
}

void NoteRunFailure(std::uint16_t code) {
  if (RunFailureCode == 0) RunFailureCode = code;
}

void PutCodeDigits(std::uint16_t code, char out[3]) {
  out[0] = static_cast<char>('0' + code / 100 % 10);
  out[1] = static_cast<char>('0' + code / 10 % 10);
  out[2] = static_cast<char>('0' + code % 10);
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
// handlers gone, the directory's renames made durable.
void TearDown() {
  HostConsoleClose();
  RestoreDefaultHandlers();
  HostFlushDirectory();
}

}  // namespace

void FatalStop(std::uint16_t code, CodeLocation where) {
  TearDown();
  char report[] = "Error 000 at 0000:0000.\r\n";
  PutCodeDigits(code, report + 6);
  PutHex4(where.file, report + 13);
  PutHex4(where.line, report + 18);
  char reason[sizeof report - 2];
  std::memcpy(reason, report, sizeof reason - 1);
  reason[sizeof reason - 1] = '\0';
  ReportStop(reason);
  HostWriteStandardOutput(report, sizeof report - 1);
  HostExit(static_cast<std::uint8_t>(code));
}

void StopRun(std::uint8_t status, const char* reason) {
  TearDown();
  ReportStop(reason);
  HostExit(status);
}

void EndRun(std::uint8_t status) {
  TearDown();
  HostExit(status);
}
