/*
 * Sends the program's text to the platform console and decides what a quiet console leaves out.
 * Ordinary writes go through Write, which drops them when quiet; failure messages go through
 * ConsoleShowMessage, which shows them either way. Both do nothing while an I/O result is pending,
 * and otherwise end in ActOnBreakKey, which may not return. On a quiet console a directory's
 * header waits in pendingHeader until a message or "^C" needs it.
 */
#include "io/console.h"

#include <cstring>

#include "io/io_result.h"
#include "platform/break_key.h"
#include "platform/console_host.h"
#include "platform/process.h"
#include "text/ascii.h"

namespace {

// The order matters: QuietLineEnd starts at the second byte to get a lone LF.
constexpr unsigned char kLineEnd[] = {kCr, kLf};

bool quietConsole = false;
// A quiet console's header still to be shown before the next message.
const char* pendingHeader = nullptr;

ConsolePiece Piece(const unsigned char* bytes, std::size_t count, ConsoleText kind) {
  return ConsolePiece{bytes, count, kind};
}

ConsolePiece Piece(const ShortString& text, ConsoleText kind) {
  return Piece(text.chars, text.length, kind);
}

ConsolePiece Piece(const char* text) {
  return Piece(reinterpret_cast<const unsigned char*>(text), std::strlen(text),
               ConsoleText::Controls);
}

// A text of any length, as glyphs, in writes of at most one line each, the
// last one followed by end.
void ShowNameText(const char* text, ConsolePiece end) {
  std::size_t left = std::strlen(text);
  // The body runs once even for an empty text, so that end is still written.
  do {
    std::size_t part = left < kConsoleWriteMax ? left : kConsoleWriteMax;
    ConsolePiece pieces[] = {
        Piece(reinterpret_cast<const unsigned char*>(text), part, ConsoleText::Glyphs), end};
    // A count of 1 holds end back until the last part: a text of exactly kConsoleWriteMax bytes
    // takes one write, one byte more takes two.
    HostConsoleWrite(pieces, part == left ? 2 : 1);
    text += part;
    left -= part;
  } while (left > 0);
}

// The end of a plain line of a quiet console.
ConsolePiece QuietLineEnd() {
  return HostConsoleIsTerminal() ? Piece(kLineEnd, 2, ConsoleText::Controls)
                                 : Piece(kLineEnd + 1, 1, ConsoleText::Controls);
}

void ShowPendingHeader() {
  if (pendingHeader == nullptr) return;
  ConsolePiece head = Piece("Directory: ");
  HostConsoleWrite(&head, 1);
  ShowNameText(pendingHeader, QuietLineEnd());
  // Cleared so that the header appears once, however many messages the directory has.
  pendingHeader = nullptr;
}

void ActOnBreakKey() {
  if (!TakeBreakRequest()) return;
  HostConsoleDiscardInput();
  if (quietConsole) {
    // Shows which directory was interrupted if none of its messages has brought the header out
    // yet.
    ShowPendingHeader();
    ConsolePiece pieces[] = {Piece("^C"), QuietLineEnd()};
    HostConsoleWrite(pieces, 2);
  } else {
    ConsolePiece echo = Piece("^C\r\n");
    HostConsoleWrite(&echo, 1);
  }
  StopRun(kInterruptStatus, "interrupted");
}

void Write(const ConsolePiece* pieces, std::size_t count) {
  // Returns before the break key is looked at, so a pending failure is left for the caller's
  // CheckIo to report.
  if (IoPending()) return;
  if (!quietConsole) HostConsoleWrite(pieces, count);
  // Outside the quiet test: a run that shows nothing can still be interrupted at each write.
  ActOnBreakKey();
}

}  // namespace

void SetConsoleQuiet(bool quiet) {
  quietConsole = quiet;
}

void OpenConsole() {
  HostConsoleOpen();
  // quietConsole is read here, so a later SetConsoleQuiet would not switch the host to plain
  // lines.
  if (quietConsole) HostConsoleUsePlainLines();
}

void SetConsoleAttribute(std::uint8_t attribute) {
  HostConsoleSetAttribute(attribute);
}

void ConsoleWrite(const ShortString& text) {
  ConsolePiece piece = Piece(text, ConsoleText::Controls);
  Write(&piece, 1);
}

void ConsoleWriteWithName(const ShortString& text, const ShortString& name) {
  ConsolePiece pieces[] = {Piece(text, ConsoleText::Controls), Piece(name, ConsoleText::Glyphs)};
  Write(pieces, 2);
}

void ConsoleWriteChar(unsigned char c) {
  ConsolePiece piece = Piece(&c, 1, ConsoleText::Controls);
  Write(&piece, 1);
}

void ConsoleWriteLineEnd() {
  ConsolePiece piece = Piece(kLineEnd, 2, ConsoleText::Controls);
  Write(&piece, 1);
}

void ConsoleCheckBreakKey() {
  ActOnBreakKey();
}

void ConsoleShowMessage(MessageStart start, const ShortString& head, const ShortString& name,
                        const ShortString& tail) {
  if (IoPending()) return;
  if (quietConsole) ShowPendingHeader();
  // The glyph and the head go together, so that the head keeps its whole
  // 255 bytes for the name's piece.
  ShortString lead =
      MakeShortString(!quietConsole && start == MessageStart::LineStart ? "\r\xFE " : "\xFE ");
  Append(lead, head);
  ConsolePiece pieces[] = {
      Piece(lead, ConsoleText::Controls), Piece(name, ConsoleText::Glyphs),
      Piece(tail, ConsoleText::Controls),
      quietConsole ? QuietLineEnd() : Piece(kLineEnd, 2, ConsoleText::Controls)};
  HostConsoleWrite(pieces, 4);
  ActOnBreakKey();
}

void ConsoleShowNotice(MessageStart start, const ShortString& head, const ShortString& name,
                       const ShortString& tail) {
  if (quietConsole) {
    ActOnBreakKey();
    return;
  }
  ConsoleShowMessage(start, head, name, tail);
}

void ConsoleBeginDirectory(const char* directory) {
  if (quietConsole) {
    // Replaces a header that was never shown, so a directory without messages leaves no trace on a
    // quiet console.
    pendingHeader = directory;
    return;
  }
  ConsoleWrite(MakeShortString("Directory: "));
  CheckIo();
  ShowNameText(directory, Piece(kLineEnd, 2, ConsoleText::Controls));
  // ShowNameText writes straight to the host and not through Write, so the break key has to be
  // acted on here.
  ActOnBreakKey();
}
