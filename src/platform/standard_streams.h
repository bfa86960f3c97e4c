// Plain text on standard output and standard error, for what the program
// says before (or instead of) a run: its help, its version, the complaints
// about its command line. Each text is written whole, through short writes
// and interrupted calls; a failure to write is ignored, since there is no
// better place left to report it.
#pragma once

#include <initializer_list>

// The texts (NUL-terminated) one after the other, gathered into as few writes
// as a fixed buffer allows, so that a message of a line reaches a log shared
// with other programs in one piece.
void WriteStandardOutput(std::initializer_list<const char*> texts);
void WriteStandardError(std::initializer_list<const char*> texts);
