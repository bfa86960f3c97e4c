#include "tic/process_tic_file.h"

#include "checksum/compute_file_crc.h"
#include "checksum/data_file.h"
#include "io/console.h"
#include "io/io_result.h"
#include "platform/dos_errors.h"
#include "text/hex_string.h"
#include "text/words.h"
#include "tic/replace_file.h"
#include "tic/text_file.h"

namespace {

constexpr unsigned char kCr = 0x0D, kSpace = 0x20;
constexpr std::uint16_t kDataRecordSize = 128;
// Receivers compare the CRC as eight hexadecimal digits.
constexpr std::uint8_t kCrcDigits = 8;

const ShortString kTempName = MakeShortString("NORKEL.TM!");
const ShortString kCrcKey = MakeShortString("CRC");
const ShortString kFileKey = MakeShortString("FILE");

// One TIC file's rewrite. The new text is the TIC file's text exactly when
// every line is copied with CR LF, each CRC line written is the very next line
// of the TIC file, and nothing else is dropped.
struct Rewrite {
  TextFile tic, temp;
  bool dataMissing = false;  // a FILE line's data file could not be opened
  bool changed = false;
  bool crcAwaited = false;  // awaitedCrc was written and is to be the next line read
  ShortString awaitedCrc;
};

// CR, the byte 0xFE, the message, " (error NNN)", a line end; the code becomes
// the run's status if it is its first failure.
void ShowFailure(const char* message, const ShortString& name, std::uint16_t code) {
  ShortString text = MakeShortString("\xFE ");
  Append(text, MakeShortString(message));
  Append(text, name);
  Append(text, MakeShortString(" (error "));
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

// Ends a rewrite that is not to replace the TIC file: NORKEL.TM! goes.
void Abandon(Rewrite& r) {
  if (r.tic.state != TextState::Closed) DiscardText(r.tic);
  if (r.temp.state != TextState::Closed) DiscardText(r.temp);
  TakeIoResult();
  EraseFile(kTempName);
  CheckIo();
}

// When an operation left a code pending: shows the failure, abandons the
// rewrite and answers true.
bool Failed(Rewrite& r, const char* message, const ShortString& name) {
  std::uint16_t code = TakeIoResult();
  if (code == 0) return false;
  ShowFailure(message, name, code);
  Abandon(r);
  return true;
}

// Reads the pieces of a long line that follow the one in hand, writing each
// to out when out is given; the line end follows the last piece. runsOn tells
// whether the first piece's last word goes on in the next piece. Returns false
// when a read failed; its code is then pending.
bool FinishLine(TextFile& tic, TextFile* out, ShortString piece, bool& runsOn) {
  runsOn = false;
  bool first = true;
  while (TextLineContinues(tic)) {
    if (out != nullptr) {
      WriteText(*out, piece);
      CheckIo();
    }
    ReadTextLine(tic, piece);
    if (IoPending()) return false;
    if (first) runsOn = piece.length > 0 && CharAt(piece, 1) != kSpace;
    first = false;
  }
  if (out != nullptr) {
    WriteTextLine(*out, piece);
    CheckIo();
  }
  return true;
}

// The name a FILE line gives, as written. A name that the line's first piece
// cuts off names no file.
ShortString DataName(const ShortString& line, bool continues, bool runsOn, bool& cut) {
  ShortString name = ExtractWords(2, 1, line);
  std::uint8_t at = WordPosition(1, 2, line);
  bool reachesEnd = at != 0 && at + name.length - 1 == line.length;
  cut = continues && reachesEnd && (runsOn || CharAt(line, line.length) == kSpace);
  return name;
}

// The CRC line after a FILE line. Returns false when a read of the data file
// failed; the failure has then been shown.
bool WriteCrcLine(Rewrite& r, const ShortString& dataName, bool nameCut) {
  ConsoleWrite(Concat(MakeShortString(" -> "), dataName));
  CheckIo();
  DataFile data;
  BindDataFile(data, dataName);
  if (nameCut) {
    SetIoResult(kDosFileNotFound);
  } else {
    OpenDataFile(data, kDataRecordSize);
  }
  if (TakeIoResult() != 0) {
    ConsoleWrite(MakeShortString(" (not found!)"));
    ConsoleWriteChar(kCr);
    CheckIo();
    r.dataMissing = true;
    return true;
  }
  const ShortString lead = MakeShortString("CRC ");
  WriteText(r.temp, lead);
  CheckIo();
  std::uint32_t crc = ComputeFileCrc(data);
  std::uint16_t readError = TakeIoResult();
  if (readError != 0) {
    CloseDataFile(data);
    CheckIo();
    ShowFailure("Cannot read ", dataName, readError);
    return false;
  }
  ShortString digits = HexString(crc, kCrcDigits);
  WriteTextLine(r.temp, digits);
  CheckIo();
  CloseDataFile(data);
  CheckIo();
  ConsoleWriteChar(kCr);
  CheckIo();
  r.awaitedCrc = Concat(lead, digits);
  r.crcAwaited = true;
  return true;
}

// Copies the TIC file into NORKEL.TM! line by line. Returns false when the
// rewrite failed and its failure has been shown.
bool CopyLines(Rewrite& r, const ShortString& ticName) {
  for (;;) {
    bool atEnd = TextAtEnd(r.tic);
    if (IoPending()) break;
    if (atEnd) return true;
    ShortString line;
    ReadTextLine(r.tic, line);
    if (IoPending()) break;
    bool continues = TextLineContinues(r.tic);
    ShortString key = ExtractWords(1, 1, UpperCase(line));
    bool isCrc = key == kCrcKey;
    bool runsOn;
    if (!FinishLine(r.tic, isCrc ? nullptr : &r.temp, line, runsOn)) break;
    if (r.tic.lastLineEnd != LineEnd::CrLf) r.changed = true;
    if (isCrc) {
      if (!r.crcAwaited || continues || !(line == r.awaitedCrc)) r.changed = true;
      r.crcAwaited = false;
      continue;
    }
    if (r.crcAwaited) r.changed = true;
    r.crcAwaited = false;
    if (key == kFileKey) {
      bool cut;
      ShortString name = DataName(line, continues, runsOn, cut);
      if (!WriteCrcLine(r, name, cut)) return false;
    }
  }
  ShowFailure("Cannot read ", ticName, TakeIoResult());
  return false;
}

}  // namespace

void ProcessTicFile(ShortString ticName) {
  Rewrite r;
  OpenTextRead(r.tic, ticName);
  std::uint16_t openError = TakeIoResult();
  if (openError == kDosFileNotFound) return;  // taken away since the search
  if (openError != 0) {
    ShowFailure("Cannot read ", ticName, openError);
    return;
  }
  CreateTextWrite(r.temp, kTempName);
  std::uint16_t createError = TakeIoResult();
  if (createError != 0) {
    DiscardText(r.tic);
    TakeIoResult();
    ShowFailure("Cannot create ", kTempName, createError);
    return;
  }
  if (!CopyLines(r, ticName)) {
    Abandon(r);
    return;
  }
  if (r.crcAwaited || r.tic.endMarkSeen) r.changed = true;
  CloseText(r.tic);
  if (Failed(r, "Cannot read ", ticName)) return;
  // A TIC file already right, or one whose data file is still to come, keeps
  // its text, its inode and its times; nothing is flushed for it.
  if (r.dataMissing || !r.changed) {
    Abandon(r);
    return;
  }
  FlushText(r.temp);
  if (Failed(r, "Cannot write ", kTempName)) return;
  const Replacement result = ReplaceFile(ticName, kTempName, r.temp, r.tic.identity);
  switch (result) {
    case Replacement::Done:
      return;
    case Replacement::TargetGone:
      Abandon(r);
      return;
    case Replacement::CannotClose:
      Failed(r, "Cannot write ", kTempName);
      return;
    case Replacement::RefusedReadOnly:
    case Replacement::Refused: {
      // A read-only TIC file is the sysop's choice; any other refusal is a
      // failure of the run.
      std::uint16_t renameError = TakeIoResult();
      ConsoleWrite(MakeShortString("\xFE Cannot rename NORKEL.TM! to "));
      ConsoleWrite(ticName);
      ConsoleWriteLineEnd();
      CheckIo();
      if (result == Replacement::Refused) NoteRunFailure(renameError);
      return;
    }
  }
}
