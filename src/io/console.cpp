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

// before, the name as glyphs and the pieces after it (at most two), in as
// few writes as the pieces' size allows: one for a name of up to a line.
void ShowWithName(ConsolePiece before, const unsigned char* name, std::size_t length,
                  const ConsolePiece* after, std::size_t afterCount) {
  ConsolePiece pieces[kConsolePiecesMax];
  std::size_t count = 0;
  if (before.count > 0) pieces[count++] = before;
  do {
    const std::size_t part = length < kConsoleWriteMax ? length : kConsoleWriteMax;
    pieces[count++] = Piece(name, part, ConsoleText::Glyphs);
    name += part;
    length -= part;
    for (std::size_t i = 0; length == 0 && i < afterCount; ++i) pieces[count++] = after[i];
    HostConsoleWrite(pieces, count);
    count = 0;
  } while (length > 0);
}

// The end of a plain line of a quiet console.
ConsolePiece QuietLineEnd() {
  return HostConsoleIsTerminal() ? Piece(kLineEnd, 2, ConsoleText::Controls)
                                 : Piece(kLineEnd + 1, 1, ConsoleText::Controls);
}

void ShowPendingHeader() {
  if (pendingHeader == nullptr) return;
  const ConsolePiece end = QuietLineEnd();
  ShowWithName(Piece("Directory: "), reinterpret_cast<const unsigned char*>(pendingHeader),
               std::strlen(pendingHeader), &end, 1);
  pendingHeader = nullptr;
}

// False when the break key was pressed: "^C" has then been shown.
bool GoOn() {
  if (!TakeBreakRequest()) return true;
  HostConsoleDiscardInput();
  if (quietConsole) {
    ShowPendingHeader();
    ConsolePiece pieces[] = {Piece("^C"), QuietLineEnd()};
    HostConsoleWrite(pieces, 2);
  } else {
    ConsolePiece echo = Piece("^C\r\n");
    HostConsoleWrite(&echo, 1);
  }
  return false;
}

bool Write(const ConsolePiece* pieces, std::size_t count) {
  if (!quietConsole) HostConsoleWrite(pieces, count);
  return GoOn();
}

bool ShowMessage(MessageStart start, const ShortString& head, const unsigned char* name,
                 std::size_t length, const ShortString& tail) {
  if (quietConsole) ShowPendingHeader();
  // The glyph and the head go together, in one piece.
  ShortString lead =
      MakeShortString(!quietConsole && start == MessageStart::LineStart ? "\r\xFE " : "\xFE ");
  Append(lead, head);
  const ConsolePiece after[] = {
      Piece(tail, ConsoleText::Controls),
      quietConsole ? QuietLineEnd() : Piece(kLineEnd, 2, ConsoleText::Controls)};
  ShowWithName(Piece(lead, ConsoleText::Controls), name, length, after, 2);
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
  if (!quietConsole) ShowWithName(Piece(text, ConsoleText::Controls), name, length, nullptr, 0);
  return GoOn();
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

bool ConsoleShowMessage(MessageStart start, const ShortString& head, const unsigned char* name,
                        std::size_t length, const ShortString& tail) {
  return ShowMessage(start, head, name, length, tail);
}

bool ConsoleShowNotice(MessageStart start, const ShortString& head, const unsigned char* name,
                       std::size_t length, const ShortString& tail) {
  if (quietConsole) return GoOn();
  return ShowMessage(start, head, name, length, tail);
}

bool ConsoleBeginDirectory(const char* directory) {
  if (quietConsole) {
    pendingHeader = directory;
    return GoOn();
  }
  const ConsolePiece end = Piece(kLineEnd, 2, ConsoleText::Controls);
  ShowWithName(Piece("Directory: "), reinterpret_cast<const unsigned char*>(directory),
               std::strlen(directory), &end, 1);
  return GoOn();
}
