// Code page 437 as the console shows it: the Unicode code point of the glyph
// of every byte, so TIC bytes reach a UTF-8 terminal as pictures, never as
// control sequences.
#pragma once

#include <cstdint>

// The Unicode code point of the byte's glyph (always in the Basic
// Multilingual Plane).
std::uint16_t Cp437Glyph(unsigned char byte);

// Writes the UTF-8 form of the byte's glyph to out (room for 3 bytes) and
// returns the number of bytes written.
unsigned Cp437ToUtf8(unsigned char byte, char* out);
