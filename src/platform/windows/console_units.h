// A console write as a Windows console takes it: UTF-16 units for
// WriteConsoleW. The program's CR and LF stay line controls; every other
// byte, and every byte of a text shown as glyphs, is its code page 437 glyph
// (the console's table, text/cp437.h), so box characters and the square show as
// on DOS and nothing from a TIC file can act on the console.
#pragma once

#include <cstddef>

#include "text/console_piece.h"

// Room for the units of one console write.
constexpr std::size_t kConsoleUnitsRoom = kConsoleWriteMax * kConsolePiecesMax;

// The units of the pieces (at most kConsolePiecesMax, each cut to
// kConsoleWriteMax bytes) into out; returns their number.
std::size_t ConsoleUnits(const ConsolePiece* pieces, std::size_t count, wchar_t* out);
