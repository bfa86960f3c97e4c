#include "platform/console_host.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/console_environment.h"
#include "platform/posix/retried_calls.h"
#include "text/console_render.h"

namespace {

// The default colours, as sent at the end (also from a signal handler).
char resetEscape[16];
std::size_t resetLength = 0;

ConsoleRender console;
int consoleFd = -1;
bool consoleOpen = false;
bool echoesBreakKey = false;
// Copies, for the interrupt handler, of what it needs to restore the colours:
// it may not touch the ConsoleRender that a write may be changing.
volatile std::sig_atomic_t signalFd = -1;
volatile std::sig_atomic_t signalColourSent = 0;

// The rendered text that waits for the next flush: a status line's parts go
// out together.
constexpr std::size_t kPendingRoom = 4 * kConsoleWriteRoom;
char pending[kPendingRoom];
std::size_t pendingUsed = 0;

// A terminal may take a write in parts; the rest follows. A console that
// cannot be written is no failure.
void WriteWhole(int fd, const char* bytes, std::size_t count) {
  if (fd < 0) return;
  std::size_t written;
  WriteAll(fd, bytes, count, written);
}

}  // namespace

void HostConsoleOpen() {
  resetLength = RenderColourEscape(kDefaultAttribute, resetEscape);
  consoleFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  // Only the controlling terminal's driver sends the break key; standard
  // error on another terminal never echoes it.
  struct termios modes;
  echoesBreakKey = consoleFd >= 0 && tcgetattr(consoleFd, &modes) == 0 &&
                   (modes.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL);
  if (consoleFd < 0) consoleFd = STDERR_FILENO;
  console = ConsoleRender{};
  console.terminalMode = isatty(consoleFd) == 1;
  console.escapes = console.terminalMode && EnvironmentAllowsEscapes();
  console.colourEnabled = console.terminalMode && EnvironmentAllowsColours();
  consoleOpen = true;
  signalFd = consoleFd;
}

void HostConsoleUsePlainLines() {
  console.plainLines = true;
}

void HostConsoleSetAttribute(std::uint8_t attribute) {
  console.attribute = attribute;
}

void HostConsoleWrite(const ConsolePiece* pieces, std::size_t count) {
  if (!consoleOpen) return;
  if (kPendingRoom - pendingUsed < kConsoleWriteRoom) HostConsoleFlush();
  pendingUsed += RenderConsolePieces(console, pieces, count, pending + pendingUsed);
}

void HostConsoleFlush() {
  if (pendingUsed == 0) return;
  // Before the bytes that may hold one: the handler must know to reset it.
  signalColourSent = console.colourSent;
  WriteWhole(consoleFd, pending, pendingUsed);
  pendingUsed = 0;
}

bool HostConsoleIsTerminal() {
  return console.terminalMode;
}

bool HostConsoleEchoesBreakKey() {
  return echoesBreakKey;
}

void HostConsoleDiscardInput() {
  if (consoleOpen && console.terminalMode) tcflush(consoleFd, TCIFLUSH);
}

void HostConsoleClose() {
  if (!consoleOpen) return;
  HostConsoleFlush();
  if (console.colourSent) WriteWhole(consoleFd, resetEscape, resetLength);
  consoleOpen = false;
  signalColourSent = 0;
  signalFd = -1;
  if (consoleFd != STDERR_FILENO) close(consoleFd);
  consoleFd = -1;
}

void HostConsoleResetColoursFromSignal() {
  if (signalColourSent) WriteWhole(signalFd, resetEscape, resetLength);
}
