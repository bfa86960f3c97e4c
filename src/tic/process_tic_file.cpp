#include "tic/process_tic_file.h"

#include "checksum/compute_file_crc.h"
#include "checksum/data_file.h"
#include "checksum/hex_string.h"
#include "driver/console.h"
#include "io/io_result.h"
#include "text/words.h"
#include "tic/replace_file.h"
#include "tic/text_file.h"

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr std::uint16_t kDataRecordSize = 128;

const ShortString kTempName = MakeShortString("NORKEL.TM!");
const ShortString kCrcKey = MakeShortString("CRC");
const ShortString kFileKey = MakeShortString("FILE");

// Reads the pieces of a long line that follow the one in hand, writing each
// to out when out is given; the line end follows the last piece.
void FinishLine(TextFile& tic, TextFile* out, ShortString piece) {
  while (TextLineContinues(tic)) {
    if (out != nullptr) {
      WriteText(*out, piece);
      CheckIo();
    }
    ReadTextLine(tic, piece);
    CheckIo();
  }
  if (out != nullptr) {
    WriteTextLine(*out, piece);
    CheckIo();
  }
}

void WriteCrcLine(TextFile& temp, const ShortString& dataName) {
  ConsoleWrite(Concat(MakeShortString(" -> "), dataName));
  CheckIo();
  DataFile data;
  BindDataFile(data, dataName);
  OpenDataFile(data, kDataRecordSize);
  if (TakeIoResult() != 0) {
    ConsoleWrite(MakeShortString(" (not found!)"));
    ConsoleWriteChar(kCr);
    CheckIo();
    WriteTextLine(temp, MakeShortString("CRC 0"));
    CheckIo();
    return;
  }
  WriteText(temp, MakeShortString("CRC "));
  CheckIo();
  std::uint32_t crc = ComputeFileCrc(data);
  WriteTextLine(temp, HexString(crc, 0));
  CheckIo();
  CloseDataFile(data);
  CheckIo();
  ConsoleWriteChar(kCr);
  CheckIo();
}

}  // namespace

void ProcessTicFile(ShortString ticName) {
  TextFile tic, temp;
  OpenTextRead(tic, ticName);
  if (TakeIoResult() != 0) return;
  CreateTextWrite(temp, kTempName);
  if (TakeIoResult() != 0) {
    CloseText(tic);
    CheckIo();
    return;
  }
  for (;;) {
    bool atEnd = TextAtEnd(tic);
    CheckIo();
    if (atEnd) break;
    ShortString line;
    ReadTextLine(tic, line);
    CheckIo();
    ShortString key = ExtractWords(1, 1, UpperCase(line));
    if (key == kCrcKey) {
      FinishLine(tic, nullptr, line);
      continue;
    }
    FinishLine(tic, &temp, line);
    if (key == kFileKey) WriteCrcLine(temp, ExtractWords(2, 1, line));
  }
  CloseText(tic);
  CloseText(temp);
  if (TakeIoResult() != 0) {
    EraseFile(kTempName);
    CheckIo();
    return;
  }
  ReplaceFile(ticName, kTempName);
  if (TakeIoResult() != 0) {
    ConsoleWrite(MakeShortString("\xFE Cannot rename NORKEL.TM! to "));
    ConsoleWrite(ticName);
    ConsoleWriteLineEnd();
    CheckIo();
  }
}
