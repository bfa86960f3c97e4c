// How console bytes reach the screen on the host. The target is the
// controlling terminal, or standard error when there is none; standard
// output never receives console text. What is shown is rendered as
// text/console_render.h says: CR and LF of the program's own text act,
// every other byte shows as its code page 437 glyph. Writes may wait in the
// console's own buffer until HostConsoleFlush (POSIX), which sends what
// waits in one write call (completed when the target takes only a part);
// nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_handle.h"
#include "text/console_piece.h"
#include "text/console_render.h"

// The console as the host keeps it, made by the run and handed to each call.
// What the interrupt's handler needs to restore the colours is copied to
// handler_reach.h, since a write may be changing this meanwhile.
struct HostConsole {
  ConsoleRender render;
  bool open = false;
#if defined(_WIN32)
  HostHandle target = kNoHandle;
  bool windowsConsole = false;  // standard error is a Windows console (not a pipe, a file)
  bool colourEnabled = false;
  std::uint8_t attribute = kDefaultAttribute;
  std::uint8_t shownAttribute = kDefaultAttribute;
#else
  int fd = -1;
  bool echoesBreakKey = false;
  // The rendered text that waits for the next flush: a status line's parts
  // go out together.
  char pending[4 * kConsoleWriteRoom];
  std::size_t pendingUsed = 0;
#endif
};

void HostConsoleOpen(HostConsole& console);
void HostConsoleSetAttribute(HostConsole& console, std::uint8_t attribute);
// Plain lines (a quiet console): an LF returns to column 1 and nothing wraps
// at column 80, so that each message stays one line in a log.
void HostConsoleUsePlainLines(HostConsole& console);
// Shows the pieces (at most kConsolePiecesMax, each cut to kConsoleWriteMax
// bytes), at the latest at the next flush.
void HostConsoleWrite(HostConsole& console, const ConsolePiece* pieces, std::size_t count);
// Sends whatever waits, so that it is on the screen now.
void HostConsoleFlush(HostConsole& console);
// Whether the console is a terminal (rather than standard error off one).
[[nodiscard]] bool HostConsoleIsTerminal(const HostConsole& console);
// Whether a Ctrl-C typed on the console's terminal shows there as "^C" by
// the terminal's own echo: its ECHO and ECHOCTL modes as they were when the
// console was opened (never off a terminal, nor on a Windows console, which
// echoes no Ctrl-C that a program handles).
[[nodiscard]] bool HostConsoleEchoesBreakKey(const HostConsole& console);
// Drops keystrokes waiting on the terminal (nothing to do off a terminal).
void HostConsoleDiscardInput(HostConsole& console);
// Sends what waits and restores the default colours if any colour was sent;
// later writes are dropped.
void HostConsoleClose(HostConsole& console);
// Async-signal-safe: restores the default colours if any colour was sent
// (what waits is not sent).
void HostConsoleResetColoursFromSignal();
