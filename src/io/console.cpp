#include "io/console.h"

#include <cstring>

#include "platform/break_key.h"
#include "platform/console_host.h"
#include "text/ascii.h"

namespace {

// The order matters: QuietLineEnd starts at the second byte to get a lone LF.
constexpr unsigned char kLineEnd[] = {kCr, kLf};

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
void ShowPieces(Console& console, const ConsolePiece* pieces, std::size_t count) {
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
        HostConsoleWrite(console.host, write, used);
        used = 0;
      }
    }
  }
  if (used > 0) HostConsoleWrite(console.host, write, used);
}

ConsolePiece NamePiece(const char* name) {
  return Piece(reinterpret_cast<const unsigned char*>(name), std::strlen(name),
               ConsoleText::Glyphs);
}

// The end of a plain line of a quiet console.
ConsolePiece QuietLineEnd(Console& console) {
  return HostConsoleIsTerminal(console.host) ? Piece(kLineEnd, 2, ConsoleText::Controls)
                                             : Piece(kLineEnd + 1, 1, ConsoleText::Controls);
}

void ShowPendingHeader(Console& console) {
  if (console.pendingHeader == nullptr) return;
  const ConsolePiece pieces[] = {Piece("Directory: "), NamePiece(console.pendingHeader),
                                 QuietLineEnd(console)};
  ShowPieces(console, pieces, 3);
  console.pendingHeader = nullptr;
}

// False when the break key was pressed: "^C" has then been shown. A terminal
// that echoes control characters has shown it already for a key typed on
// it, and the run only ends that line.
bool GoOn(Console& console) {
  const BreakRequest request = TakeBreakRequest();
  if (request == BreakRequest::kNone) return true;
  HostConsoleDiscardInput(console.host);
  const bool echoed =
      request == BreakRequest::kTypedOnTerminal && HostConsoleEchoesBreakKey(console.host);
  if (console.quiet) {
    if (!echoed) ShowPendingHeader(console);
    const ConsolePiece pieces[] = {Piece(echoed ? "" : "^C"), QuietLineEnd(console)};
    ShowPieces(console, pieces, 2);
  } else {
    const ConsolePiece echo = Piece(echoed ? "\r\n" : "^C\r\n");
    HostConsoleWrite(console.host, &echo, 1);
  }
  HostConsoleFlush(console.host);
  return false;
}

bool Write(Console& console, const ConsolePiece* pieces, std::size_t count) {
  if (!console.quiet) ShowPieces(console, pieces, count);
  return GoOn(console);
}

// On the full console: the byte 0xFE, a space, head, name, tail and CR LF,
// from column 1 or at the cursor. On a quiet console a plain line: the TIC
// file's name and ": " in front of a TIC file's message, no square.
bool ShowMessage(Console& console, const ShortString* ticName, MessageStart start,
                 const ShortString& head, const unsigned char* name, std::size_t length,
                 const ShortString& tail) {
  ShortString lead, end = tail;
  ConsolePiece pieces[4];
  std::size_t count = 0;
  if (console.quiet) {
    ShowPendingHeader(console);
    if (ticName != nullptr) {
      pieces[count++] = Piece(*ticName, ConsoleText::Glyphs);
      lead = MakeShortString(": ");
    }
    const ConsolePiece lineEnd = QuietLineEnd(console);
    AppendBytes(end, lineEnd.bytes, lineEnd.count);
  } else {
    lead = MakeShortString(start == MessageStart::LineStart ? "\r\xFE " : "\xFE ");
    AppendBytes(end, kLineEnd, 2);
  }
  Append(lead, head);
  pieces[count++] = Piece(lead, ConsoleText::Controls);
  pieces[count++] = Piece(name, length, ConsoleText::Glyphs);
  pieces[count++] = Piece(end, ConsoleText::Controls);
  ShowPieces(console, pieces, count);
  HostConsoleFlush(console.host);
  return GoOn(console);
}

}  // namespace

void OpenConsole(Console& console, bool quiet) {
  console.quiet = quiet;
  HostConsoleOpen(console.host);
  if (console.quiet) HostConsoleUsePlainLines(console.host);
}

void SetConsoleAttribute(Console& console, std::uint8_t attribute) {
  HostConsoleSetAttribute(console.host, attribute);
}

bool ConsoleWrite(Console& console, const ShortString& text) {
  ConsolePiece piece = Piece(text, ConsoleText::Controls);
  return Write(console, &piece, 1);
}

bool ConsoleWriteWithName(Console& console, const ShortString& text, const unsigned char* name,
                          std::size_t length) {
  const ConsolePiece pieces[] = {Piece(text, ConsoleText::Controls),
                                 Piece(name, length, ConsoleText::Glyphs)};
  return Write(console, pieces, 2);
}

bool ConsoleWriteWithName(Console& console, const ShortString& text, const ShortString& name) {
  return ConsoleWriteWithName(console, text, name.chars, name.length);
}

bool ConsoleWriteChar(Console& console, unsigned char c) {
  ConsolePiece piece = Piece(&c, 1, ConsoleText::Controls);
  return Write(console, &piece, 1);
}

bool ConsoleWriteLineEnd(Console& console) {
  ConsolePiece piece = Piece(kLineEnd, 2, ConsoleText::Controls);
  return Write(console, &piece, 1);
}

bool ConsoleCheckBreakKey(Console& console) {
  return GoOn(console);
}

void ConsoleFlush(Console& console) {
  HostConsoleFlush(console.host);
}

bool ConsoleShowMessage(Console& console, MessageStart start, const ShortString& head,
                        const unsigned char* name, std::size_t length, const ShortString& tail) {
  return ShowMessage(console, nullptr, start, head, name, length, tail);
}

bool ConsoleShowTicMessage(Console& console, const ShortString& ticName, MessageStart start,
                           const ShortString& head, const unsigned char* name, std::size_t length,
                           const ShortString& tail) {
  return ShowMessage(console, &ticName, start, head, name, length, tail);
}

bool ConsoleShowNotice(Console& console, MessageStart start, const ShortString& head,
                       const unsigned char* name, std::size_t length, const ShortString& tail) {
  if (console.quiet) return GoOn(console);
  return ShowMessage(console, nullptr, start, head, name, length, tail);
}

bool ConsoleBeginDirectory(Console& console, const char* directory) {
  if (console.quiet) {
    console.pendingHeader = directory;
    return GoOn(console);
  }
  const ConsolePiece pieces[] = {Piece("Directory: "), NamePiece(directory),
                                 Piece(kLineEnd, 2, ConsoleText::Controls)};
  return Write(console, pieces, 3);
}
