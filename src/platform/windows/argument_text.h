// The UTF-16 text of the command line's arguments, kept beside the code page
// 437 text the program reads (platform/arguments.h), one unit for each byte.
#pragma once

// The units of the argument that text lies in, from text's place in it to
// its NUL; nullptr when text lies in no argument.
const wchar_t* ArgumentUtf16(const char* text);
