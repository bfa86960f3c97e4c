// What the host's users write their own way: the word that asks a program
// for its help, the separator of the paths they give, how a directory given
// on the command line reads in a report line, and what ends a report line.
// The answers are the same for the whole run.
#pragma once

#include <cstddef>

// Whether word asks for the help the way the host's own programs are asked
// ("/?" on Windows; nothing on POSIX, where "/?" may name a directory).
bool HostIsHelpWord(const char* word);

// The separator a report line puts between a directory and a name in it.
extern const char kHostPathSeparator;

// Whether c separates the components of a path ('/'; on Windows '\' too).
bool HostIsPathSeparator(char c);

// What ends a report line, in the log and on standard output: LF, on Windows
// CR LF, without which the host's own editors (the Notepad of Windows 7 and
// 8.1) show a log as one line; kHostLineEndLength bytes, NUL-terminated.
extern const char kHostLineEnd[];
extern const std::size_t kHostLineEndLength;

// Room for the report form of a directory argument of length bytes.
constexpr std::size_t HostReportDirectoryRoom(std::size_t length) {
  return 6 * length;
}

// Writes the directory argument (NUL-terminated) as a report line shows it,
// and returns the number of bytes written. Its bytes read as those of every
// PATH do (report_escape.h); on Windows the backslash, the separator
// there, stays itself, and a character outside code page 437 (see
// arguments.h) is written as \uXXXX, one for each of its UTF-16 units.
std::size_t HostPutReportDirectory(const char* directory, char* out);
