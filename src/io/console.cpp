#include "io/console.h"

#include <cstring>

#include "platform/break_key.h"
#include "platform/console_host.h"
#include "text/ascii.h"

namespace {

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

// The pieces in order, in as few writes as their size allows: one for a
// message whose names fit a line each. A name longer than a write holds is
// cut into parts of kConsoleWriteMax bytes; empty pieces are passed over.
void ShowPieces(const ConsolePiece* pieces, std::size_t count) {
  ConsolePiece write[kConsolePiecesMax];
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* bytes = pieces[i].bytes;
    for (std::size_t left = pieces[i].count; left > 0;) {
      const std::size_t part = left < kConsoleWriteMax ? left : kConsoleWriteMax;
      write[used++] = Piece(bytes, part, pieces[i].kind);
      bytes += part;
      left -= part;
      if (used == kConsolePiecesMax) {
        HostConsoleWrite(write, used);
        used = 0;
      }
    }
  }
  if (used > 0) HostConsoleWrite(write, used);
}

ConsolePiece NamePiece(const char* name) {
  return Piece(reinterpret_cast<const unsigned char*>(name), std::strlen(name),
               ConsoleText::Glyphs);
}

// The end of a plain line of a quiet console.
ConsolePiece QuietLineEnd() {
  return HostConsoleIsTerminal() ? Piece(kLineEnd, 2, ConsoleText::Controls)
                                 : Piece(kLineEnd + 1, 1, ConsoleText::Controls);
}

void ShowPendingHeader() {
  if (pendingHeader == nullptr) return;
  const ConsolePiece pieces[] = {Piece("Directory: "), NamePiece(pendingHeader), QuietLineEnd()};
  ShowPieces(pieces, 3);
  pendingHeader = nullptr;
}

// False when the break key was pressed: "^C" has then been shown. A terminal
// that echoes control characters has shown it already for a key typed on
// it, and the run only ends that line.
bool GoOn() {
  const BreakRequest request = TakeBreakRequest();
  if (request == BreakRequest::kNone) return true;
  HostConsoleDiscardInput();
  const bool echoed = request == BreakRequest::kTypedOnTerminal && HostConsoleEchoesBreakKey();
  if (quietConsole) {
    if (!echoed) ShowPendingHeader();
    const ConsolePiece pieces[] = {Piece(echoed ? "" : "^C"), QuietLineEnd()};
    ShowPieces(pieces, 2);
  } else {
    const ConsolePiece echo = Piece(echoed ? "\r\n" : "^C\r\n");
    HostConsoleWrite(&echo, 1);
  }
  HostConsoleFlush();
  return false;
}

bool Write(const ConsolePiece* pieces, std::size_t count) {
  if (!quietConsole) ShowPieces(pieces, count);
  return GoOn();
}

// On the full console: the byte 0xFE, a space, head, name, tail and CR LF,
// from column 1 or at the cursor. On a quiet console a plain line: the TIC
// file's name and ": " in front of a TIC file's message, no square.
bool ShowMessage(const ShortString* ticName, MessageStart start, const ShortString& head,
                 const unsigned char* name, std::size_t length, const ShortString& tail) {
  ShortString lead, end = tail;
  ConsolePiece pieces[4];
  std::size_t count = 0;
  if (quietConsole) {
    ShowPendingHeader();
    if (ticName != nullptr) {
      pieces[count++] = Piece(*ticName, ConsoleText::Glyphs);
      lead = MakeShortString(": ");
    }
    const ConsolePiece lineEnd = QuietLineEnd();
    AppendBytes(end, lineEnd.bytes, lineEnd.count);
  } else {
    lead = MakeShortString(start == MessageStart::LineStart ? "\r\xFE " : "\xFE ");
    AppendBytes(end, kLineEnd, 2);
  }
  Append(lead, head);
  pieces[count++] = Piece(lead, ConsoleText::Controls);
  pieces[count++] = Piece(name, length, ConsoleText::Glyphs);
  pieces[count++] = Piece(end, ConsoleText::Controls);
  ShowPieces(pieces, count);
  HostConsoleFlush();
  return GoOn();
}

}  // namespace

void SetConsoleQuiet(bool quiet) {
  quietConsole = quiet;
}

void OpenConsole() {
  HostConsoleOpen();
  if (quietConsole) HostConsoleUsePlainLines();
}

void SetConsoleAttribute(std::uint8_t attribute) {
  HostConsoleSetAttribute(attribute);
}

bool ConsoleWrite(const ShortString& text) {
  ConsolePiece piece = Piece(text, ConsoleText::Controls);
  return Write(&piece, 1);
}

bool ConsoleWriteWithName(const ShortString& text, const unsigned char* name, std::size_t length) {
  const ConsolePiece pieces[] = {Piece(text, ConsoleText::Controls),
                                 Piece(name, length, ConsoleText::Glyphs)};
  return Write(pieces, 2);
}

bool ConsoleWriteWithName(const ShortString& text, const ShortString& name) {
  return ConsoleWriteWithName(text, name.chars, name.length);
}

bool ConsoleWriteChar(unsigned char c) {
  ConsolePiece piece = Piece(&c, 1, ConsoleText::Controls);
  return Write(&piece, 1);
}

bool ConsoleWriteLineEnd() {
  ConsolePiece piece = Piece(kLineEnd, 2, ConsoleText::Controls);
  return Write(&piece, 1);
}

bool ConsoleCheckBreakKey() {
  return GoOn();
}

void ConsoleFlush() {
  HostConsoleFlush();
}

bool ConsoleShowMessage(MessageStart start, const ShortString& head, const unsigned char* name,
                        std::size_t length, const ShortString& tail) {
  return ShowMessage(nullptr, start, head, name, length, tail);
}

bool ConsoleShowTicMessage(const ShortString& ticName, MessageStart start, const ShortString& head,
                           const unsigned char* name, std::size_t length, const ShortString& tail) {
  return ShowMessage(&ticName, start, head, name, length, tail);
}

bool ConsoleShowNotice(MessageStart start, const ShortString& head, const unsigned char* name,
                       std::size_t length, const ShortString& tail) {
  if (quietConsole) return GoOn();
  return ShowMessage(nullptr, start, head, name, length, tail);
}

bool ConsoleBeginDirectory(const char* directory) {
  if (quietConsole) {
    pendingHeader = directory;
    return GoOn();
  }
  const ConsolePiece pieces[] = {Piece("Directory: "), NamePiece(directory),
                                 Piece(kLineEnd, 2, ConsoleText::Controls)};
  return Write(pieces, 3);
}
