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
  HostConsoleWrite(kBreakEcho, sizeof kBreakEcho);
  EndRun(kInterruptStatus);
}

void Write(const unsigned char* bytes, std::size_t count) {
  if (IoPending()) return;
  HostConsoleWrite(bytes, count);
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
  Write(text.chars, text.length);
}

void ConsoleWriteChar(unsigned char c) {
  Write(&c, 1);
}

void ConsoleWriteLineEnd() {
  static const unsigned char kLineEnd[] = {0x0D, 0x0A};
  Write(kLineEnd, sizeof kLineEnd);
}

void ConsoleCheckBreakKey() {
  ActOnBreakKey();
}
