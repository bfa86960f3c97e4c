// How console bytes reach the screen on the host. The target is the
// controlling terminal, or standard error when there is none; standard output
// never receives console text. What is shown is rendered as text/console_render.h
// says: CR and LF of the program's own text act, every other byte shows as
// its code page 437 glyph. Writes may wait in the console's own buffer until
// HostConsoleFlush (POSIX), which sends what waits in one write call
// (completed when the target takes only a part); nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/console_piece.h"

void HostConsoleOpen();
void HostConsoleSetAttribute(std::uint8_t attribute);
// Plain lines (a quiet console): an LF returns to column 1 and nothing wraps
// at column 80, so that each message stays one line in a log.
void HostConsoleUsePlainLines();
// Shows the pieces (at most kConsolePiecesMax, each cut to kConsoleWriteMax
// bytes), at the latest at the next flush.
void HostConsoleWrite(const ConsolePiece* pieces, std::size_t count);
// Sends whatever waits, so that it is on the screen now.
void HostConsoleFlush();
// Whether the console is a terminal (rather than standard error off one).
bool HostConsoleIsTerminal();
// Whether a Ctrl-C typed on the console's terminal shows there as "^C" by
// the terminal's own echo: its ECHO and ECHOCTL modes as they were when the
// console was opened (never off a terminal, nor on a Windows console, which
// echoes no Ctrl-C that a program handles).
bool HostConsoleEchoesBreakKey();
// Drops keystrokes waiting on the terminal (nothing to do off a terminal).
void HostConsoleDiscardInput();
// Sends what waits and restores the default colours if any colour was sent;
// later writes are dropped.
void HostConsoleClose();
// Async-signal-safe: restores the default colours if any colour was sent
// (what waits is not sent).
void HostConsoleResetColoursFromSignal();
