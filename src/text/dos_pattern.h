// DOS wildcards as the directory search takes them: * for any run of bytes
// and ? for one byte, matched without regard to ASCII letter case, the name
// and the extension (the text after the last dot) apart, so "*.TIC" takes
// "a.tic" but not "A.TIC.BAK".
#pragma once

// Does name match the DOS wildcard pattern? Both are NUL-terminated.
bool MatchesDosPattern(const char* pattern, const char* name);
