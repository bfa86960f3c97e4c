#include "tic/process_tic_file.h"

#include <cassert>

#include "checksum/compute_file_crc.h"
#include "checksum/crc_memo.h"
#include "checksum/data_file.h"
#include "io/console.h"
#include "io/io_result.h"
#include "platform/dos_errors.h"
#include "text/ascii.h"
#include "text/hex_string.h"
#include "text/line_words.h"
#include "text/words.h"
#include "tic/replace_file.h"
#include "tic/text_file.h"

namespace {

constexpr std::uint8_t kOutOfMemoryStatus = 1;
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
  bool check = false;        // nothing is written: temp stays closed
  bool dataMissing = false;  // a FILE line's data file was not found
  bool changed = false;
  bool crcAwaited = false;  // awaitedCrc was written and is to be the next line read
  ShortString awaitedCrc;
  TicOutcome* outcome = nullptr;
};

// The TIC file's new text, written unless this is a check or the TIC file
// will be kept for a missing payload.
void Emit(Rewrite& r, const ShortString& text, bool lineEnd) {
  if (r.check || r.dataMissing) return;
  if (lineEnd) {
    WriteTextLine(r.temp, text);
  } else {
    WriteText(r.temp, text);
  }
  CheckIo();
}

// What the TIC file is kept for, shown and kept for its report line; a
// sysop's own choice (a read-only TIC file) is no failure, and a quiet
// console leaves it out.
void Show(Rewrite& r, MessageStart start, const char* head, const ShortString& name,
          const ShortString& tail, bool failure = true) {
  if (failure) {
    ConsoleShowMessage(start, MakeShortString(head), name, tail);
  } else {
    ConsoleShowNotice(start, MakeShortString(head), name, tail);
  }
  CheckIo();
  r.outcome->verdict = TicVerdict::kFailed;
  r.outcome->failureHead = MakeShortString(head);
  r.outcome->failureName = name;
  r.outcome->failureTail = tail;
}

// From column 1: the byte 0xFE, the message, the name, " (error NNN)", a line
// end; the code becomes the run's status if it is its first failure.
void ShowFailure(Rewrite& r, const char* message, const ShortString& name, std::uint16_t code) {
  Show(r, MessageStart::LineStart, message, name, ErrorTail(code));
  NoteRunFailure(code);
}

// Ends a rewrite: the TIC file is let go, and NORKEL.TM!, when it is not to
// replace it, goes.
void Abandon(Rewrite& r) {
  if (r.tic.state != TextState::Closed) DiscardText(r.tic);
  if (r.temp.state != TextState::Closed) DiscardText(r.temp);
  TakeIoResult();
  if (r.check) return;
  EraseFile(r.temp);
  CheckIo();
}

// When an operation left a code pending: shows the failure, abandons the
// rewrite and answers true.
bool Failed(Rewrite& r, const char* message, const ShortString& name) {
  std::uint16_t code = TakeIoResult();
  if (code == 0) return false;
  ShowFailure(r, message, name, code);
  Abandon(r);
  return true;
}

// Reads the pieces of a long line that follow the one in hand, copying each
// when copy is set; the line end follows the last piece. Returns false when a
// read failed; its code is then pending.
bool CopyRestOfLine(Rewrite& r, bool copy, ShortString piece) {
  while (TextLineContinues(r.tic)) {
    if (copy) Emit(r, piece, false);
    ReadTextLine(r.tic, piece);
    if (IoPending()) return false;
  }
  if (copy) Emit(r, piece, true);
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

// Hands the second word of the line that began at lineStart, read again
// whole, to take piece by piece (the first with first set): for a word too
// long to be held. The file is then where it was. Returns false when a read
// failed; its code is then pending.
bool ReadSecondWordAgain(Rewrite& r, std::uint64_t lineStart, const LineWords& words,
                         void (*take)(Rewrite&, const ShortString&, bool first)) {
  const std::uint64_t resume = TextOffset(r.tic);
  SeekText(r.tic, lineStart + words.secondStart);
  std::uint64_t left = words.secondLength;
  bool first = true;
  while (left > 0 && !IoPending()) {
    ShortString piece;
    ReadTextLine(r.tic, piece);
    // A text that changed since it was read gets no further: the checks
    // before the replacement leave it alone.
    if (IoPending() || piece.length == 0) break;
    if (piece.length > left) piece.length = static_cast<std::uint8_t>(left);
    left -= piece.length;
    take(r, piece, first);
    first = false;
  }
  if (!IoPending()) SeekText(r.tic, resume);
  return !IoPending();
}

// The CRC of the data file named, from the run's memory of the files read
// before, or read now. Returns 0, 2 when no such file is found, or the code of
// a failure to open or read it.
std::uint16_t DataFileCrc(const ShortString& name, std::uint32_t& crc) {
  if (RecallCrcByName(name, crc)) return 0;
  DataFile data;
  BindDataFile(data, name);
  OpenDataFile(data);
  std::uint16_t openError = TakeIoResult();
  if (openError != 0) return openError;
  if (!RecallCrcByStamp(data.stamp, crc)) {
    CrcStop stop;
    crc = ComputeFileCrc(data, stop);
    if (stop == CrcStop::kNoMemory) {
      // Behind the name on the status line; the TIC file keeps its old text.
      ConsoleShowMessage(MessageStart::AtCursor,
                         MakeShortString("Not enough memory for CRC check !"), ShortString{},
                         ShortString{});
      CheckIo();
      StopRun(kOutOfMemoryStatus, "Not enough memory for CRC check");
    }
    if (stop == CrcStop::kBreakKey) ConsoleCheckBreakKey();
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

void ShowNamePiece(Rewrite&, const ShortString& piece, bool first) {
  ConsoleWriteWithName(first ? MakeShortString(" -> ") : ShortString{}, piece);
  CheckIo();
}

// " -> " and a FILE line's data name on the status line: the name held, or,
// for one too long to be held (which names no file), the whole name read
// again. Returns false when a read failed; its code is then pending.
bool ShowDataName(Rewrite& r, std::uint64_t lineStart, const LineWords& words) {
  if (words.secondCut) return ReadSecondWordAgain(r, lineStart, words, ShowNamePiece);
  ConsoleWriteWithName(MakeShortString(" -> "), words.second);
  CheckIo();
  return true;
}

// The CRC line after a FILE line, whose data name has been shown. Returns
// false when the data file could not be opened or read for another reason
// than that it is not there; the failure has then been shown.
bool WriteCrcLine(Rewrite& r, const LineWords& words) {
  const ShortString& dataName = words.second;
  // The TIC will be kept as it is: the names after a missing one are shown,
  // and neither looked up nor read.
  if (r.dataMissing) {
    ConsoleWriteChar(kCr);
    CheckIo();
    return true;
  }
  std::uint32_t crc = 0;
  std::uint16_t error = words.secondCut ? kDosFileNotFound : DataFileCrc(dataName, crc);
  if (error == kDosFileNotFound) {
    // A line end, not a CR: what is missing stays on the screen.
    ConsoleWrite(MakeShortString(" (not found!)\r\n"));
    CheckIo();
    // The first data file not there, for the report: its first bytes are
    // held however long its name.
    if (ReportsWanted()) AppendReportName(r.outcome->missing, dataName.chars, words.secondLength);
    r.dataMissing = true;
    return true;
  }
  if (error != 0) {
    ShowFailure(r, "Cannot read ", dataName, error);
    return false;
  }
  const ShortString lead = MakeShortString("CRC ");
  const ShortString digits = HexString(crc, kCrcDigits);
  Emit(r, lead, false);
  Emit(r, digits, true);
  ConsoleWriteChar(kCr);
  CheckIo();
  if (ReportsWanted()) AddReportCrc(r.outcome->crcs, dataName.chars, dataName.length, crc);
  r.awaitedCrc = Concat(lead, digits);
  r.crcAwaited = true;
  return true;
}

// A dropped CRC line's value, for the report: its second word, of which the
// first bytes are held however long it is.
void NoteOldCrc(Rewrite& r, const LineWords& words) {
  if (ReportsWanted()) AddReportOldValue(r.outcome->olds, words.second.chars, words.secondLength);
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
    if (!CopyRestOfLine(r, !isCrc, line)) break;
    if (r.tic.lastLineEnd != LineEnd::CrLf) r.changed = true;
    if (isCrc) {
      if (!r.crcAwaited || continues || !(line == r.awaitedCrc)) r.changed = true;
      r.crcAwaited = false;
      NoteOldCrc(r, words);
      continue;
    }
    if (r.crcAwaited) r.changed = true;
    r.crcAwaited = false;
    if (key != kFileKey) continue;
    if (!ShowDataName(r, lineStart, words)) break;
    if (!WriteCrcLine(r, words)) return false;
  }
  ShowFailure(r, "Cannot read ", ticName, TakeIoResult());
  return false;
}

}  // namespace

void ProcessTicFile(ShortString ticName, bool check, TicOutcome& outcome) {
  // Entered, and left, with no code pending: every code that arises here is
  // taken or ends the run.
  assert(!IoPending());
  Rewrite r;
  r.check = check;
  r.outcome = &outcome;
  OpenTextRead(r.tic, ticName);
  std::uint16_t openError = TakeIoResult();
  // Taken away since the search, or open for writing by the one who is
  // writing it: the next run sees it whole.
  if (openError == kDosFileNotFound || openError == kDosSharingViolation) {
    outcome.verdict = TicVerdict::kLeftAlone;
    return;
  }
  if (openError != 0) {
    ShowFailure(r, "Cannot read ", ticName, openError);
    return;
  }
  if (!check) {
    CreateTextWrite(r.temp, kTempName);
    std::uint16_t createError = TakeIoResult();
    if (createError != 0) {
      DiscardText(r.tic);
      TakeIoResult();
      ShowFailure(r, "Cannot create ", kTempName, createError);
      return;
    }
  }
  if (!CopyLines(r, ticName)) {
    Abandon(r);
    return;
  }
  if (r.crcAwaited || r.tic.endMarkSeen) r.changed = true;
  if (r.dataMissing) outcome.verdict = TicVerdict::kMissing;
  if (!r.dataMissing && r.changed) outcome.verdict = TicVerdict::kRewritten;
  // A TIC file already right, or one whose data file is still to come, keeps
  // its text, its inode and its times; nothing is flushed for it.
  if (check || outcome.verdict != TicVerdict::kRewritten) {
    Abandon(r);
    return;
  }
  FlushText(r.temp);
  if (Failed(r, "Cannot write ", kTempName)) return;
  const Replacement result = ReplaceFile(r.temp, r.tic);
  switch (result) {
    case Replacement::Done:
      break;
    case Replacement::TargetGone:
      outcome.verdict = TicVerdict::kLeftAlone;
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
      const bool failure = result == Replacement::Refused;
      Show(r, MessageStart::AtCursor, "Cannot rename NORKEL.TM! to ", ticName, ShortString{},
           failure);
      if (failure) NoteRunFailure(renameError);
      break;
    }
  }
  // The read file's close can lose nothing.
  if (r.tic.state != TextState::Closed) DiscardText(r.tic);
  TakeIoResult();
  assert(!IoPending());
}
