#include "driver/run.h"

#include <cstdint>
#include <cstring>

#include "checksum/compute_file_crc.h"
#include "io/console.h"
#include "io/io_result.h"
#include "platform/current_directory.h"
#include "platform/dir_search.h"
#include "platform/dos_errors.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "text/words.h"
#include "tic/process_tic_file.h"

namespace {

constexpr std::uint8_t kTitleAttribute = 14;
constexpr std::uint8_t kNoticeAttribute = 11;
constexpr std::uint8_t kTextAttribute = 7;
constexpr std::uint16_t kArchiveAttribute = 0x20;
constexpr std::uint8_t kStatusWidth = 79;
constexpr std::uint8_t kNameWidth = 12;
constexpr unsigned char kCr = 0x0D, kLf = 0x0A;
constexpr std::size_t kFirstTableSize = 128;

// The TIC names of the directory, as many as it holds: an 8.3 name each.
struct NameEntry {
  std::uint8_t length;
  unsigned char chars[kNameWidth];
};

struct NameTable {
  NameEntry* entries = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
};

NameTable ticNames;

void AddName(const char* name, std::uint8_t length) {
  if (ticNames.count == ticNames.capacity) {
    std::size_t grown = ticNames.capacity == 0 ? kFirstTableSize : 2 * ticNames.capacity;
    void* block = HostResize(ticNames.entries, grown * sizeof(NameEntry));
    if (block == nullptr) FatalStop(kNoMemoryBlock, LocationOf(__FILE__, __LINE__));
    ticNames.entries = static_cast<NameEntry*>(block);
    ticNames.capacity = grown;
  }
  NameEntry& entry = ticNames.entries[ticNames.count++];
  entry.length = length < kNameWidth ? length : kNameWidth;
  std::memcpy(entry.chars, name, entry.length);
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

// Two runs in one directory would share NORKEL.TM!: the second one waits.
void LockDirectory() {
  if (HostTryLockCurrentDirectory() != DirectoryLock::Busy) return;
  ConsoleWrite(MakeShortString("Waiting for another NORKEL run in this directory."));
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
  while (!HostWaitForDirectoryLock()) ConsoleCheckBreakKey();
}

// A directory that cannot be read at all ends the run; one that fails part
// way gives the names found so far, and its code becomes the run's status.
void CollectTicNames() {
  SearchEntry entry;
  SearchFirst("*.TIC", kArchiveAttribute, entry);
  if (SearchError != 0 && SearchError != kDosNoMoreFiles)
    FatalStop(SearchError, LocationOf(__FILE__, __LINE__));
  while (SearchError == 0) {
    AddName(entry.name, entry.nameLength);
    SearchNext(entry);
  }
  if (SearchError != kDosNoMoreFiles) NoteRunFailure(SearchError);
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
  for (std::size_t n = 0; n < ticNames.count; ++n) {
    const NameEntry& entry = ticNames.entries[n];
    ShortString name = MakeShortString(entry.chars, entry.length);
    ShortString clear = PadRight(MakeShortString(" "), kStatusWidth);
    AppendChar(clear, kCr);
    ConsoleWrite(clear);
    CheckIo();
    ConsoleWrite(Concat(MakeShortString("Found: "), PadRight(name, kNameWidth)));
    CheckIo();
    ProcessTicFile(name);
  }
  HostRelease(ticNames.entries);
  ticNames = NameTable{};
}

}  // namespace

void RunProgram() {
  StartChecksum();
  OpenConsole();
  InstallRunHandlers();
  ShowBanner();
  LockDirectory();
  ScanTicFiles();
  BlankLine();
  EndRun(static_cast<std::uint8_t>(RunFailureCode));
}
