#include "platform/console_host.h"

#include <windows.h>

#include "platform/console_environment.h"
#include "platform/handler_reach.h"
#include "platform/stream_write.h"
#include "platform/windows/console_units.h"
#include "platform/windows/win_types.h"

namespace {

void WriteUnits(HANDLE target, const wchar_t* units, std::size_t count) {
  while (count > 0) {
    DWORD n = 0;
    if (!WriteConsoleW(target, units, static_cast<DWORD>(count), &n, nullptr) || n == 0) return;
    units += n;
    count -= n;
  }
}

// The DOS attribute's bits are the Windows console's: foreground in the low
// four, background in the high four. The default stands for the colours the
// console had at the start. The control handler's thread calls it too, with
// the copies handler_reach.h keeps.
void ShowAttribute(HANDLE target, std::uint8_t shown) {
  SetConsoleTextAttribute(target,
                          shown == kDefaultAttribute ? handlerReach.startAttribute.load() : shown);
}

}  // namespace

// The console is standard error's handle, never CONOUT$: a scheduled task has
// a hidden console of its own, which would swallow the text.
void HostConsoleOpen(HostConsole& console) {
  HANDLE target = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  console.windowsConsole =
      target != nullptr && target != INVALID_HANDLE_VALUE && GetConsoleMode(target, &mode) != 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console.windowsConsole && GetConsoleScreenBufferInfo(target, &info))
    handlerReach.startAttribute = info.wAttributes;
  else
    handlerReach.startAttribute = kDefaultAttribute;
  console.colourEnabled = console.windowsConsole && EnvironmentAllowsColours();
  console.render = ConsoleRender{};
  console.attribute = console.shownAttribute = kDefaultAttribute;
  console.target = Host(target);
  console.open = true;
  handlerReach.consoleTarget = console.target;
}

void HostConsoleUsePlainLines(HostConsole& console) {
  console.render.plainLines = true;
}

void HostConsoleSetAttribute(HostConsole& console, std::uint8_t attribute) {
  console.attribute = attribute;
}

// On a Windows console the text goes as it is, and the console itself returns
// to column 1 at a line feed and wraps at its own width; off one the bytes are
// rendered as a POSIX host renders them off a terminal.
void HostConsoleWrite(HostConsole& console, const ConsolePiece* pieces, std::size_t count) {
  if (!console.open) return;
  if (!console.windowsConsole) {
    char out[kConsoleWriteRoom];
    HostWriteStream(StandardStream::kError, out,
                    RenderConsolePieces(console.render, pieces, count, out));
    return;
  }
  if (console.colourEnabled && console.attribute != console.shownAttribute) {
    ShowAttribute(Win(console.target), console.attribute);
    console.shownAttribute = console.attribute;
    handlerReach.colourSent = true;
  }
  wchar_t units[kConsoleUnitsRoom];
  WriteUnits(Win(console.target), units, ConsoleUnits(pieces, count, units));
}

// Every write is sent at once.
void HostConsoleFlush(HostConsole&) {}

bool HostConsoleIsTerminal(const HostConsole& console) {
  return console.windowsConsole;
}

bool HostConsoleEchoesBreakKey(const HostConsole&) {
  return false;
}

void HostConsoleDiscardInput(HostConsole& console) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (console.open && console.windowsConsole && GetConsoleMode(input, &mode))
    FlushConsoleInputBuffer(input);
}

void HostConsoleClose(HostConsole& console) {
  if (!console.open) return;
  HostConsoleResetColoursFromSignal();
  handlerReach.colourSent = false;
  console.open = false;
}

void HostConsoleResetColoursFromSignal() {
  if (handlerReach.colourSent) ShowAttribute(Win(handlerReach.consoleTarget), kDefaultAttribute);
}
