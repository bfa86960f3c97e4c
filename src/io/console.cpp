#include "io/console.h"

#include <cstring>

#include "io/io_result.h"
#include "platform/break_key.h"
#include "platform/console_host.h"
#include "platform/process.h"

namespace {

constexpr unsigned char kCr = 0x0D, kLf = 0x0A;

std::uint8_t consoleAttribute = 7;
bool quietConsole = false;
// A quiet console's header still to be shown before the next message.
const char* pendingHeader = nullptr;

void Show(const unsigned char* bytes, std::size_t count, ConsoleText kind) {
  HostConsoleWrite(bytes, count, kind);
}

void ShowText(const char* text) {
  Show(reinterpret_cast<const unsigned char*>(text), std::strlen(text), ConsoleText::Controls);
}

// A text of any length, as glyphs, in writes of at most one line each.
void ShowNameText(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    std::size_t part = left < kConsoleWriteMax ? left : kConsoleWriteMax;
    Show(reinterpret_cast<const unsigned char*>(text), part, ConsoleText::Glyphs);
    text += part;
    left -= part;
  }
}

// The end of a plain line of a quiet console.
void ShowQuietLineEnd() {
  static const unsigned char kCrLf[] = {kCr, kLf};
  if (HostConsoleIsTerminal()) {
    Show(kCrLf, 2, ConsoleText::Controls);
  } else {
    Show(kCrLf + 1, 1, ConsoleText::Controls);
  }
}

void ShowPendingHeader() {
  if (pendingHeader == nullptr) return;
  ShowText("Directory: ");
  ShowNameText(pendingHeader);
  ShowQuietLineEnd();
  pendingHeader = nullptr;
}

void ActOnBreakKey() {
  if (!TakeBreakRequest()) return;
  HostConsoleDiscardInput();
  if (quietConsole) {
    ShowPendingHeader();
    ShowText("^C");
    ShowQuietLineEnd();
  } else {
    ShowText("^C\r\n");
  }
  StopRun(kInterruptStatus, "interrupted");
}

void Write(const unsigned char* bytes, std::size_t count, ConsoleText kind) {
  if (IoPending()) return;
  if (!quietConsole) Show(bytes, count, kind);
  ActOnBreakKey();
}

}  // namespace

void SetConsoleQuiet(bool quiet) {
  quietConsole = quiet;
}

void OpenConsole() {
  HostConsoleOpen();
  HostConsoleSetAttribute(consoleAttribute);
}

void SetConsoleAttribute(std::uint8_t attribute) {
  consoleAttribute = attribute;
  HostConsoleSetAttribute(attribute);
}

void ConsoleWrite(const ShortString& text) {
  Write(text.chars, text.length, ConsoleText::Controls);
}

void ConsoleWriteName(const ShortString& text) {
  Write(text.chars, text.length, ConsoleText::Glyphs);
}

void ConsoleWriteNameText(const char* text) {
  if (IoPending()) return;
  if (!quietConsole) ShowNameText(text);
  ActOnBreakKey();
}

void ConsoleWriteChar(unsigned char c) {
  Write(&c, 1, ConsoleText::Controls);
}

void ConsoleWriteLineEnd() {
  static const unsigned char kLineEnd[] = {kCr, kLf};
  Write(kLineEnd, sizeof kLineEnd, ConsoleText::Controls);
}

void ConsoleCheckBreakKey() {
  ActOnBreakKey();
}

void ConsoleShowMessage(MessageStart start, const ShortString& head, const ShortString& name,
                        const ShortString& tail) {
  if (IoPending()) return;
  if (quietConsole) {
    ShowPendingHeader();
  } else if (start == MessageStart::LineStart) {
    ShowText("\r");
  }
  ShowText("\xFE ");
  Show(head.chars, head.length, ConsoleText::Controls);
  Show(name.chars, name.length, ConsoleText::Glyphs);
  Show(tail.chars, tail.length, ConsoleText::Controls);
  if (quietConsole) {
    ShowQuietLineEnd();
  } else {
    ShowText("\r\n");
  }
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
    pendingHeader = directory;
    return;
  }
  ConsoleWrite(MakeShortString("Directory: "));
  CheckIo();
  ConsoleWriteNameText(directory);
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
}
