// The console as every module writes to it. The rules live here: while an I/O
// result code is pending a console write does nothing (the CheckIo after it
// then ends the run); after the text of each write the break key is acted on
// ("^C", CR, LF, and the run ends with status 255). The bytes themselves reach
// the screen through the platform console.
#pragma once

#include <cstdint>

#include "text/short_string.h"

void OpenConsole();
// The colour attribute of the text written from now on (7 until set).
void SetConsoleAttribute(std::uint8_t attribute);
// The program's own text: CR and LF in it move the cursor.
void ConsoleWrite(const ShortString& text);
// Text taken from a TIC file or a directory (a name, a line): every byte of
// it is shown as its glyph, so none of it can act on the screen.
void ConsoleWriteName(const ShortString& text);
void ConsoleWriteChar(unsigned char c);
void ConsoleWriteLineEnd();
// Acts on the break key now, as a console write would after its text.
void ConsoleCheckBreakKey();
