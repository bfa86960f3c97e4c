#include "driver/run.h"

#include "checksum/compute_file_crc.h"
#include "driver/console.h"
#include "io/io_result.h"
#include "platform/dir_search.h"
#include "platform/process.h"
#include "text/words.h"
#include "tic/process_tic_file.h"

NameTable TicNames;

namespace {

constexpr std::uint8_t kTitleAttribute = 14;
constexpr std::uint8_t kNoticeAttribute = 11;
constexpr std::uint8_t kTextAttribute = 7;
constexpr std::uint16_t kArchiveAttribute = 0x20;
constexpr std::uint8_t kStatusWidth = 79;
constexpr unsigned char kCr = 0x0D, kLf = 0x0A;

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
  ConsoleWrite(MakeShortString("Free software. No arguments: it works on the current directory."));
  CheckIo();
  BlankLine();
  SetConsoleAttribute(kTextAttribute);
}

}  // namespace

void ScanTicFiles() {
  TicNames.count = 0;
  SearchEntry entry;
  SearchFirst("*.TIC", kArchiveAttribute, entry);
  while (SearchError == 0 && TicNames.count < kNameTableSize) {
    ++TicNames.count;
    TicNames.entries[TicNames.count - 1] =
        LeftPart(kNameWidth, MakeShortString(entry.name, entry.nameLength));
    SearchNext(entry);
  }
  if (TicNames.count == 0) {
    ConsoleWrite(MakeShortString("No *.TIC files found."));
    CheckIo();
    ConsoleWriteLineEnd();
    CheckIo();
    return;
  }
  for (unsigned n = 1; n <= TicNames.count; ++n) {
    ShortString clear = PadRight(MakeShortString(" "), kStatusWidth);
    AppendChar(clear, kCr);
    ConsoleWrite(clear);
    CheckIo();
    ConsoleWrite(Concat(MakeShortString("Found: "), PadRight(TicNames.entries[n - 1], kNameWidth)));
    CheckIo();
    ProcessTicFile(TicNames.entries[n - 1]);
  }
}

void RunProgram() {
  StartChecksum();
  OpenConsole();
  InstallRunHandlers();
  ShowBanner();
  for (ShortString& entry : TicNames.entries) entry = ShortString{};
  ScanTicFiles();
  BlankLine();
  EndRun(0);
}
