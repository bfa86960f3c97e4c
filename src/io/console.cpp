#include "io/console.h"

#include "io/io_result.h"
#include "platform/console_host.h"
#include "platform/process.h"

namespace {

std::uint8_t consoleAttribute = 7;

void ActOnBreakKey() {
  if (!BreakRequested) return;
  BreakRequested = 0;
  HostConsoleDiscardInput();
  static const unsigned char kBreakEcho[] = {'^', 'C', 0x0D, 0x0A};
  HostConsoleWrite(kBreakEcho, sizeof kBreakEcho, ConsoleText::Controls);
  EndRun(kInterruptStatus);
}

void Write(const unsigned char* bytes, std::size_t count, ConsoleText kind) {
  if (IoPending()) return;
  HostConsoleWrite(bytes, count, kind);
  ActOnBreakKey();
}

}  // namespace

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

void ConsoleWriteChar(unsigned char c) {
  Write(&c, 1, ConsoleText::Controls);
}

void ConsoleWriteLineEnd() {
  static const unsigned char kLineEnd[] = {0x0D, 0x0A};
  Write(kLineEnd, sizeof kLineEnd, ConsoleText::Controls);
}

void ConsoleCheckBreakKey() {
  ActOnBreakKey();
}
