// The console as every module writes to it, through the platform console.
// After the text of each write the break key is acted on: "^C" and a line
// end are shown (only the line end where the terminal itself echoed it) and
// the write answers false; its caller then stops what it does and hands the
// stop up to the driver, which ends the run. Writes cannot fail otherwise. A
// quiet console (-q, as the manual page has it) shows only the messages,
// each as a plain line, and "^C"; its other writes show nothing, though the
// break key is still acted on after them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console_host.h"
#include "text/short_string.h"

// The console as the run keeps it, made once and handed to every write.
struct Console {
  HostConsole host;
  bool quiet = false;
  // A quiet console's header still to be shown before the next message.
  const char* pendingHeader = nullptr;
};

void OpenConsole(Console& console, bool quiet);
// The colour attribute of the text written from now on (7 until set).
void SetConsoleAttribute(Console& console, std::uint8_t attribute);
// The program's own text: CR and LF in it move the cursor.
[[nodiscard]] bool ConsoleWrite(Console& console, const ShortString& text);
// The program's text followed by a name taken from a TIC file or a
// directory: every byte of the name is shown as its glyph, so none of it can
// act on the screen. A name of any length is shown whole.
[[nodiscard]] bool ConsoleWriteWithName(Console& console, const ShortString& text,
                                        const unsigned char* name, std::size_t length);
[[nodiscard]] bool ConsoleWriteWithName(Console& console, const ShortString& text,
                                        const ShortString& name);
[[nodiscard]] bool ConsoleWriteChar(Console& console, unsigned char c);
[[nodiscard]] bool ConsoleWriteLineEnd(Console& console);
// Acts on the break key now, as a console write would after its text.
[[nodiscard]] bool ConsoleCheckBreakKey(Console& console);

// The text written so far waits until it is worth a write call, and is on the
// screen after this: the driver calls it before anything that may take a
// while (a payload's read, a wait) and at the end of each directory; a
// message and "^C" are on the screen at once, and what waits goes before any
// report line and at the end of the run.
void ConsoleFlush(Console& console);

// Where a message begins on the full console: back at column 1 of the status
// line (CR first), or at the cursor, behind what the line shows.
enum class MessageStart { LineStart, AtCursor };

// A message that goes with a failure: the byte 0xFE, a space, head, name
// (shown as glyphs, whole) and tail, then a line end; a quiet console leaves
// the byte and the space out.
[[nodiscard]] bool ConsoleShowMessage(Console& console, MessageStart start, const ShortString& head,
                                      const unsigned char* name, std::size_t length,
                                      const ShortString& tail);

// As ConsoleShowMessage, for a message about the TIC file ticName: a quiet
// console shows "TICNAME: " (the name as glyphs) in front of its text.
[[nodiscard]] bool ConsoleShowTicMessage(Console& console, const ShortString& ticName,
                                         MessageStart start, const ShortString& head,
                                         const unsigned char* name, std::size_t length,
                                         const ShortString& tail);

// As ConsoleShowMessage, for what is no failure (a read-only TIC file left as
// it is): a quiet console does not show it.
[[nodiscard]] bool ConsoleShowNotice(Console& console, MessageStart start, const ShortString& head,
                                     const unsigned char* name, std::size_t length,
                                     const ShortString& tail);

// The header of one of several directories: "Directory: ", the directory as
// given and a line end; on a quiet console it waits for the directory's first
// message. The text must outlive the directory's part of the run.
[[nodiscard]] bool ConsoleBeginDirectory(Console& console, const char* directory);
