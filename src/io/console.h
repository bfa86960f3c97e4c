// The console as every module writes to it. The rules live here: while an I/O
// result code is pending a console write does nothing (the CheckIo after it
// then ends the run); after the text of each write the break key is acted on
// ("^C" and a line end, and the run ends with status 255). The bytes
// themselves reach the screen through the platform console.
//
// A quiet console (norkel -q) shows only what needs a person: the messages
// that go with a failure and "^C", each as a plain line (no CR before it; CR
// LF after it on a terminal, a lone LF otherwise), a directory's header line
// before its first one; every other write shows nothing, though the break
// key is still acted on after it.
#pragma once

#include <cstdint>

#include "text/short_string.h"

// Before OpenConsole.
void SetConsoleQuiet(bool quiet);
void OpenConsole();
// The colour attribute of the text written from now on (7 until set).
void SetConsoleAttribute(std::uint8_t attribute);
// The program's own text: CR and LF in it move the cursor.
void ConsoleWrite(const ShortString& text);
// The program's text followed by a name taken from a TIC file or a
// directory, in one write: every byte of the name is shown as its glyph, so
// none of it can act on the screen.
void ConsoleWriteWithName(const ShortString& text, const ShortString& name);
void ConsoleWriteChar(unsigned char c);
void ConsoleWriteLineEnd();
// Acts on the break key now, as a console write would after its text.
void ConsoleCheckBreakKey();

// Where a message begins on the full console: back at column 1 of the status
// line (CR first), or at the cursor, behind what the line shows.
enum class MessageStart { LineStart, AtCursor };

// A message that goes with a failure: the byte 0xFE, a space, head, name
// (shown as glyphs) and tail, then a line end. The caller checks it.
void ConsoleShowMessage(MessageStart start, const ShortString& head, const ShortString& name,
                        const ShortString& tail);

// As ConsoleShowMessage, for what is no failure (a read-only TIC file left as
// it is): a quiet console does not show it.
void ConsoleShowNotice(MessageStart start, const ShortString& head, const ShortString& name,
                       const ShortString& tail);

// The header of one of several directories: "Directory: ", the directory as
// given and a line end; on a quiet console it waits for the directory's first
// message. The text must outlive the directory's part of the run.
void ConsoleBeginDirectory(const char* directory);
