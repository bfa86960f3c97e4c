#include "tic/process_tic_file.h"

#include "checksum/compute_file_crc.h"
#include "checksum/crc_memo.h"
#include "checksum/data_file.h"
#include "io/console.h"
#include "io/io_result.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "text/hex_string.h"
#include "text/line_words.h"
#include "text/words.h"
#include "tic/replace_file.h"
#include "tic/text_file.h"

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr std::uint16_t kDataRecordSize = 128;
// Receivers compare the CRC as eight hexadecimal digits.
constexpr std::uint8_t kCrcDigits = 8;

const ShortString kTempName = MakeShortString("NORKEL.TM!");
const ShortString kCrcKey = MakeShortString("CRC");
const ShortString kFileKey = MakeShortString("FILE");

// One TIC file's rewrite. The TIC file stays open from its open until the
// rewrite ends, so that what it is when it is replaced can be checked
// against what it was when it was read. The new text is the TIC file's text
// exactly when every line is copied with CR LF, each CRC line written is the
// very next line of the TIC file, and nothing else is dropped.
struct Rewrite {
  TextFile tic, temp;
  bool dataMissing = false;  // a FILE line's data file was not found
  bool changed = false;
  bool crcAwaited = false;  // awaitedCrc was written and is to be the next line read
  ShortString awaitedCrc;
};

// CR, the byte 0xFE, the message, the name, " (error NNN)", a line end; the
// code becomes the run's status if it is its first failure.
void ShowFailure(const char* message, const ShortString& name, std::uint16_t code) {
  ConsoleWriteChar(kCr);
  CheckIo();
  ConsoleWrite(Concat(MakeShortString("\xFE "), MakeShortString(message)));
  CheckIo();
  ConsoleWriteName(name);
  CheckIo();
  ShortString tail = MakeShortString(" (error ");
  char digits[3];
  PutCodeDigits(code, digits);
  AppendBytes(tail, digits, sizeof digits);
  AppendChar(tail, ')');
  ConsoleWrite(tail);
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
  NoteRunFailure(code);
}

// Ends a rewrite: the TIC file is let go, and NORKEL.TM!, when it is not to
// replace it, goes.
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
// to out when out is given; the line end follows the last piece. Returns
// false when a read failed; its code is then pending.
bool CopyRestOfLine(TextFile& tic, TextFile* out, ShortString piece) {
  while (TextLineContinues(tic)) {
    if (out != nullptr) {
      WriteText(*out, piece);
      CheckIo();
    }
    ReadTextLine(tic, piece);
    if (IoPending()) return false;
  }
  if (out != nullptr) {
    WriteTextLine(*out, piece);
    CheckIo();
  }
  return true;
}

// The words of a line longer than one piece, whose first piece is in hand and
// began at lineStart: its other pieces are read for their words, and the line
// is read again from its start, so that it can be copied whatever its words
// turn out to be. Returns false when a read failed; its code is then pending.
bool ReadWholeLineWords(TextFile& tic, std::uint64_t lineStart, ShortString& piece,
                        LineWords& words) {
  ShortString next;
  while (TextLineContinues(tic)) {
    ReadTextLine(tic, next);
    if (IoPending()) return false;
    AddLinePiece(words, next);
  }
  SeekText(tic, lineStart);
  ReadTextLine(tic, piece);
  return !IoPending();
}

// The CRC of the data file named, from the run's memory of the files read
// before, or read now. Returns 0, 2 when no such file is found, or the code of
// a failure to open or read it.
std::uint16_t DataFileCrc(const ShortString& name, std::uint32_t& crc) {
  if (RecallCrcByName(name, crc)) return 0;
  DataFile data;
  BindDataFile(data, name);
  OpenDataFile(data, kDataRecordSize);
  std::uint16_t openError = TakeIoResult();
  if (openError != 0) return openError;
  if (!RecallCrcByStamp(data.stamp, crc)) {
    crc = ComputeFileCrc(data);
    std::uint16_t readError = TakeIoResult();
    if (readError != 0) {
      CloseDataFile(data);
      CheckIo();
      return readError;
    }
  }
  RememberCrc(name, data.stamp, crc);
  CloseDataFile(data);
  CheckIo();
  return 0;
}

// The CRC line after a FILE line. Returns false when the data file could not
// be opened or read for another reason than that it is not there; the
// failure has then been shown.
bool WriteCrcLine(Rewrite& r, const ShortString& dataName, bool nameCut) {
  ConsoleWrite(MakeShortString(" -> "));
  CheckIo();
  ConsoleWriteName(dataName);
  CheckIo();
  // The TIC will be kept as it is: the names after a missing one are shown,
  // and neither looked up nor read.
  if (r.dataMissing) {
    ConsoleWriteChar(kCr);
    CheckIo();
    return true;
  }
  std::uint32_t crc = 0;
  std::uint16_t error = nameCut ? kDosFileNotFound : DataFileCrc(dataName, crc);
  if (error == kDosFileNotFound) {
    ConsoleWrite(MakeShortString(" (not found!)"));
    ConsoleWriteChar(kCr);
    CheckIo();
    r.dataMissing = true;
    return true;
  }
  if (error != 0) {
    ShowFailure("Cannot read ", dataName, error);
    return false;
  }
  const ShortString lead = MakeShortString("CRC ");
  const ShortString digits = HexString(crc, kCrcDigits);
  WriteText(r.temp, lead);
  CheckIo();
  WriteTextLine(r.temp, digits);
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
    const std::uint64_t lineStart = TextOffset(r.tic);
    ShortString line;
    ReadTextLine(r.tic, line);
    if (IoPending()) break;
    const bool continues = TextLineContinues(r.tic);
    LineWords words;
    AddLinePiece(words, line);
    if (continues && !ReadWholeLineWords(r.tic, lineStart, line, words)) break;
    const ShortString key = words.firstCut ? ShortString{} : UpperCase(words.first);
    const bool isCrc = key == kCrcKey;
    if (!CopyRestOfLine(r.tic, isCrc ? nullptr : &r.temp, line)) break;
    if (r.tic.lastLineEnd != LineEnd::CrLf) r.changed = true;
    if (isCrc) {
      if (!r.crcAwaited || continues || !(line == r.awaitedCrc)) r.changed = true;
      r.crcAwaited = false;
      continue;
    }
    if (r.crcAwaited) r.changed = true;
    r.crcAwaited = false;
    if (key == kFileKey && !WriteCrcLine(r, words.second, words.secondCut)) return false;
  }
  ShowFailure("Cannot read ", ticName, TakeIoResult());
  return false;
}

}  // namespace

void ProcessTicFile(ShortString ticName) {
  Rewrite r;
  OpenTextRead(r.tic, ticName);
  std::uint16_t openError = TakeIoResult();
  // Taken away since the search, or open for writing by the one who is
  // writing it: the next run sees it whole.
  if (openError == kDosFileNotFound || openError == kDosSharingViolation) return;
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
  // A TIC file already right, or one whose data file is still to come, keeps
  // its text, its inode and its times; nothing is flushed for it.
  if (r.dataMissing || !r.changed) {
    Abandon(r);
    return;
  }
  FlushText(r.temp);
  if (Failed(r, "Cannot write ", kTempName)) return;
  const Replacement result = ReplaceFile(ticName, kTempName, r.temp, r.tic);
  switch (result) {
    case Replacement::Done:
      break;
    case Replacement::TargetGone:
      Abandon(r);
      return;
    case Replacement::CannotWrite:
      Failed(r, "Cannot write ", kTempName);
      return;
    case Replacement::RefusedReadOnly:
    case Replacement::Refused: {
      // A read-only TIC file is the sysop's choice; any other refusal is a
      // failure of the run.
      std::uint16_t renameError = TakeIoResult();
      ConsoleWrite(MakeShortString("\xFE Cannot rename NORKEL.TM! to "));
      ConsoleWriteName(ticName);
      ConsoleWriteLineEnd();
      CheckIo();
      if (result == Replacement::Refused) NoteRunFailure(renameError);
      break;
    }
  }
  // The read file's close can lose nothing.
  DiscardText(r.tic);
  TakeIoResult();
}
