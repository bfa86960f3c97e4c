// Test support: the console's text as the tests expect it, written as a run
// without a terminal shows it on standard error.
#pragma once

#include <string>

extern const std::string kBannerTitle;
// The run's closing lines.
extern const std::string kClosingLines;
// The glyph (U+25A0) of the byte 0xFE that begins the program's messages.
extern const std::string kSquare;
// The line a run shows while another run holds the directory's lock.
extern const std::string kWaitingLine;
// The line it shows while another process holds it, named as the console shows it.
std::string HolderWaitingLine(long process, const std::string& shownName);
// The line it shows while a holder it cannot see holds it.
extern const std::string kUnseenHolderWaitingLine;

// The console bytes of a run without a terminal after the banner (the notice
// line's text is ours to word, so tests cut it out).
std::string ConsoleAfterBanner(const std::string& err);

// What the console shows for a TIC file's status ("Found: " and the name
// padded to 12), and for its whole status line written from column 1.
std::string FoundText(const std::string& ticName);
std::string StatusLine(const std::string& ticName);

// Console text as an 80-column console shows it: a glyph written in column 80
// is followed by a wrap to the next line. UTF-8 glyphs count as one column.
std::string Wrapped(const std::string& text);

// Is out the fatal report "Error ccc at ffff:llll." CR LF, with the code given?
bool IsFatalReport(const std::string& out, int code);
