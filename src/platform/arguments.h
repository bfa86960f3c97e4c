// The program's arguments where the host hands them over as UTF-16 (Windows,
// through wmain): turned into the code page 437 text the program reads, one
// byte for each UTF-16 unit, through the project's own table (never the
// system's best-fit conversion, which turns a character into a look-alike and
// so names another file). A unit outside code page 437 becomes '?', a byte no
// name may hold there. The platform keeps the UTF-16 text beside it: every
// service that takes a name from the command line (a directory, the log) or
// writes a directory into a report line finds the characters given by where
// the text lies in the arguments, so none is lost. A POSIX host has bytes to
// begin with and never calls this.
#pragma once

// The converted arguments, argc of them and a null pointer after the last, or
// nullptr when memory for them cannot be had.
char** HostArgumentsFromUtf16(int argc, wchar_t** arguments);
