#include "platform/console_host.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_environment.h"
#include "platform/handler_reach.h"
#include "platform/posix/retried_calls.h"

namespace {

// A terminal may take a write in parts; the rest follows. A console that
// cannot be written is no failure.
void WriteWhole(int fd, const char* bytes, std::size_t count) {
  if (fd < 0) return;
  std::size_t written;
  WriteAll(fd, bytes, count, written);
}

}  // namespace

void HostConsoleOpen(HostConsole& console) {
  HandlerReach& reach = handlerReach;
  reach.resetLength =
      static_cast<std::sig_atomic_t>(RenderColourEscape(kDefaultAttribute, reach.resetEscape));
  console.fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  // Only the controlling terminal's driver sends the break key; standard
  // error on another terminal never echoes it.
  struct termios modes;
  console.echoesBreakKey = console.fd >= 0 && tcgetattr(console.fd, &modes) == 0 &&
                           (modes.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL);
  if (console.fd < 0) console.fd = STDERR_FILENO;
  ConsoleRender& render = console.render = ConsoleRender{};
  render.terminalMode = isatty(console.fd) == 1;
  render.escapes = render.terminalMode && EnvironmentAllowsEscapes();
  render.colourEnabled = render.terminalMode && EnvironmentAllowsColours();
  console.open = true;
  reach.consoleFd = console.fd;
}

void HostConsoleUsePlainLines(HostConsole& console) {
  console.render.plainLines = true;
}

void HostConsoleSetAttribute(HostConsole& console, std::uint8_t attribute) {
  console.render.attribute = attribute;
}

void HostConsoleWrite(HostConsole& console, const ConsolePiece* pieces, std::size_t count) {
  if (!console.open) return;
  if (sizeof console.pending - console.pendingUsed < kConsoleWriteRoom) HostConsoleFlush(console);
  console.pendingUsed +=
      RenderConsolePieces(console.render, pieces, count, console.pending + console.pendingUsed);
}

void HostConsoleFlush(HostConsole& console) {
  if (console.pendingUsed == 0) return;
  // Before the bytes that may hold one: the handler must know to reset it.
  handlerReach.colourSent = console.render.colourSent;
  WriteWhole(console.fd, console.pending, console.pendingUsed);
  console.pendingUsed = 0;
}

bool HostConsoleIsTerminal(const HostConsole& console) {
  return console.render.terminalMode;
}

bool HostConsoleEchoesBreakKey(const HostConsole& console) {
  return console.echoesBreakKey;
}

void HostConsoleDiscardInput(HostConsole& console) {
  if (console.open && console.render.terminalMode) tcflush(console.fd, TCIFLUSH);
}

void HostConsoleClose(HostConsole& console) {
  if (!console.open) return;
  HostConsoleFlush(console);
  HandlerReach& reach = handlerReach;
  if (console.render.colourSent)
    WriteWhole(console.fd, reach.resetEscape, static_cast<std::size_t>(reach.resetLength));
  console.open = false;
  reach.colourSent = 0;
  reach.consoleFd = -1;
  if (console.fd != STDERR_FILENO) close(console.fd);
  console.fd = -1;
}

void HostConsoleResetColoursFromSignal() {
  const HandlerReach& reach = handlerReach;
  if (reach.colourSent)
    WriteWhole(reach.consoleFd, reach.resetEscape, static_cast<std::size_t>(reach.resetLength));
}
