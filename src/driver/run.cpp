#include "driver/run.h"

#include <cstdint>
#include <cstring>

#include "checksum/compute_file_crc.h"
#include "checksum/crc_memo.h"
#include "io/console.h"
#include "io/io_result.h"
#include "platform/current_directory.h"
#include "platform/dir_search.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "text/words.h"
#include "tic/process_tic_file.h"

namespace {

constexpr std::uint8_t kTitleAttribute = 14;
constexpr std::uint8_t kNoticeAttribute = 11;
constexpr std::uint8_t kTextAttribute = 7;
constexpr std::uint8_t kStatusWidth = 79;
// The width of an 8.3 name: shorter names are padded to it on the status line.
constexpr std::uint8_t kNameWidth = 12;
constexpr unsigned char kCr = 0x0D, kLf = 0x0A;

// The TIC names of the directory, as many as it holds, one after the other in
// a pool, each behind its length byte.
struct NameTable {
  unsigned char* pool = nullptr;
  std::size_t used = 0, room = 0;
  std::size_t count = 0;
};

NameTable ticNames;

void AddName(const char* name, std::uint8_t length) {
  void* pool = ticNames.pool;
  if (!HostGrow(pool, ticNames.room, ticNames.used + 1 + length, 1))
    FatalStop(kNoMemoryBlock, LocationOf(__FILE__, __LINE__));
  ticNames.pool = static_cast<unsigned char*>(pool);
  ticNames.pool[ticNames.used] = length;
  std::memcpy(ticNames.pool + ticNames.used + 1, name, length);
  ticNames.used += 1 + std::size_t{length};
  ++ticNames.count;
}

// Moves down a line and back to column 1, then ends the line: a blank line.
void BlankLine() {
  ConsoleWriteChar(kLf);
  CheckIo();
  ConsoleWriteChar(kCr);
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
}

void ShowBanner() {
  SetConsoleAttribute(kTitleAttribute);
  ConsoleWriteChar(kLf);
  CheckIo();
  ConsoleWriteChar(kCr);
  CheckIo();
  ConsoleWrite(MakeShortString(
      "NORKEL v1.0 - Rebuilds every TIC file in current dir with correct CRC values."));
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
  SetConsoleAttribute(kNoticeAttribute);
  ConsoleWrite(MakeShortString("Free software. Usage: norkel [DIRECTORY]; see norkel --help."));
  CheckIo();
  BlankLine();
  SetConsoleAttribute(kTextAttribute);
}

// CR, the glyph, the text, a line end: the form of the run's messages.
void ShowLockFailure(std::uint16_t code) {
  ShortString text = MakeShortString("\xFE Cannot lock this directory (error ");
  char digits[3];
  PutCodeDigits(code, digits);
  AppendBytes(text, digits, sizeof digits);
  AppendChar(text, ')');
  ConsoleWriteChar(kCr);
  CheckIo();
  ConsoleWrite(text);
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
  NoteRunFailure(code);
}

// Two runs in one directory would share NORKEL.TM!: the second one waits.
// Returns false when no lock can be had; the run then touches nothing.
bool LockDirectory() {
  // A directory that cannot be read cannot be searched: the run ends as a
  // failed search ends it.
  std::uint16_t failure = HostOpenCurrentDirectory();
  if (failure != 0) FatalStop(failure, LocationOf(__FILE__, __LINE__));
  DirectoryLock lock = HostTryLockCurrentDirectory(failure);
  if (lock == DirectoryLock::Busy) {
    ConsoleWrite(MakeShortString("Waiting for another NORKEL run in this directory."));
    CheckIo();
    ConsoleWriteLineEnd();
    CheckIo();
    while ((lock = HostWaitForDirectoryLock(failure)) == DirectoryLock::Busy)
      ConsoleCheckBreakKey();
  }
  if (lock == DirectoryLock::Held) return true;
  ShowLockFailure(failure);
  return false;
}

// A directory that cannot be read at all ends the run; one that fails part
// way gives the names found so far, and its code becomes the run's status.
void CollectTicNames() {
  SearchEntry entry;
  std::uint16_t error = SearchFirst("*.TIC", entry);
  if (error != 0 && error != kDosNoMoreFiles) FatalStop(error, LocationOf(__FILE__, __LINE__));
  while (error == 0) {
    AddName(entry.name, entry.nameLength);
    error = SearchNext(entry);
  }
  if (error != kDosNoMoreFiles) NoteRunFailure(error);
}

void ScanTicFiles() {
  CollectTicNames();
  if (ticNames.count == 0) {
    ConsoleWrite(MakeShortString("No *.TIC files found."));
    CheckIo();
    ConsoleWriteLineEnd();
    CheckIo();
    return;
  }
  for (std::size_t at = 0; at < ticNames.used; at += 1 + std::size_t{ticNames.pool[at]}) {
    const ShortString name = MakeShortString(ticNames.pool + at + 1, ticNames.pool[at]);
    ShortString clear = PadRight(MakeShortString(" "), kStatusWidth);
    AppendChar(clear, kCr);
    ConsoleWrite(clear);
    CheckIo();
    // A name longer than an 8.3 one is shown whole.
    ConsoleWrite(MakeShortString("Found: "));
    CheckIo();
    ConsoleWriteName(name.length < kNameWidth ? PadRight(name, kNameWidth) : name);
    CheckIo();
    ProcessTicFile(name);
  }
  HostRelease(ticNames.pool);
  ticNames = NameTable{};
}

}  // namespace

void RunProgram() {
  StartChecksum();
  OpenConsole();
  InstallRunHandlers();
  ShowBanner();
  if (LockDirectory()) ScanTicFiles();
  ForgetDosNames();
  ForgetCrcs();
  BlankLine();
  EndRun(static_cast<std::uint8_t>(RunFailureCode));
}
