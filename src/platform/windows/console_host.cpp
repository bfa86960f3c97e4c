#include "platform/console_host.h"

#include <windows.h>

#include "platform/console_environment.h"
#include "platform/stream_write.h"
#include "platform/windows/console_units.h"
#include "text/console_render.h"

namespace {

HANDLE target = INVALID_HANDLE_VALUE;
bool consoleOpen = false;
// Standard error is a Windows console (rather than a pipe, a file or nothing).
bool windowsConsole = false;
bool colourEnabled = false;
WORD startAttribute = kDefaultAttribute;
std::uint8_t attribute = kDefaultAttribute;
std::uint8_t shownAttribute = kDefaultAttribute;
// Read from the control handler's thread too.
volatile LONG colourSent = 0;
// Off a console the bytes are those a POSIX host writes off a terminal.
ConsoleRender render;

void WriteUnits(const wchar_t* units, std::size_t count) {
  while (count > 0) {
    DWORD n = 0;
    if (!WriteConsoleW(target, units, static_cast<DWORD>(count), &n, nullptr) || n == 0) return;
    units += n;
    count -= n;
  }
}

// The DOS attribute's bits are the Windows console's: foreground in the low
// four, background in the high four. The default stands for the colours the
// console had at the start.
void ShowAttribute(std::uint8_t shown) {
  SetConsoleTextAttribute(target, shown == kDefaultAttribute ? startAttribute : shown);
}

}  // namespace

// The console is standard error's handle, never CONOUT$: a scheduled task has
// a hidden console of its own, which would swallow the text.
void HostConsoleOpen() {
  target = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  windowsConsole =
      target != nullptr && target != INVALID_HANDLE_VALUE && GetConsoleMode(target, &mode) != 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (windowsConsole && GetConsoleScreenBufferInfo(target, &info))
    startAttribute = info.wAttributes;
  colourEnabled = windowsConsole && EnvironmentAllowsColours();
  render = ConsoleRender{};
  attribute = shownAttribute = kDefaultAttribute;
  consoleOpen = true;
}

void HostConsoleUsePlainLines() {
  render.plainLines = true;
}

void HostConsoleSetAttribute(std::uint8_t newAttribute) {
  attribute = newAttribute;
}

// On a Windows console the text goes as it is, and the console itself returns
// to column 1 at a line feed and wraps at its own width; off one the bytes are
// rendered as a POSIX host renders them off a terminal.
void HostConsoleWrite(const ConsolePiece* pieces, std::size_t count) {
  if (!consoleOpen) return;
  if (!windowsConsole) {
    char out[kConsoleWriteRoom];
    HostWriteStream(StandardStream::kError, out, RenderConsolePieces(render, pieces, count, out));
    return;
  }
  if (colourEnabled && attribute != shownAttribute) {
    ShowAttribute(attribute);
    shownAttribute = attribute;
    colourSent = 1;
  }
  wchar_t units[kConsoleUnitsRoom];
  WriteUnits(units, ConsoleUnits(pieces, count, units));
}

// Every write is sent at once.
void HostConsoleFlush() {}

bool HostConsoleIsTerminal() {
  return windowsConsole;
}

bool HostConsoleEchoesBreakKey() {
  return false;
}

void HostConsoleDiscardInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (consoleOpen && windowsConsole && GetConsoleMode(input, &mode)) FlushConsoleInputBuffer(input);
}

void HostConsoleClose() {
  if (!consoleOpen) return;
  HostConsoleResetColoursFromSignal();
  colourSent = 0;
  consoleOpen = false;
}

void HostConsoleResetColoursFromSignal() {
  if (colourSent) ShowAttribute(kDefaultAttribute);
}
