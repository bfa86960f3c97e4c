// Names as the program holds them, code page 437 bytes, and as Windows takes
// them, UTF-16, through the project's own table: the lower half (0x00-0x7F)
// as ASCII, the upper half as the glyphs of the console's table (text/cp437.h), as
// Windows's own code page 437 has them. Both ways are exact: a unit outside
// the table (a character outside code page 437, half of a surrogate pair) has
// no byte, and nothing is ever mapped to a look-alike.
#pragma once

#include <cstddef>
#include <cstdint>

std::uint16_t NameUnitOf(unsigned char byte);

// The byte of a UTF-16 unit; false when it has none.
bool NameByteOf(std::uint16_t unit, unsigned char& byte);

// The byte of a unit for text to show: '?', which no Windows name may hold,
// for a unit without one.
char ShownByteOf(std::uint16_t unit);

// The units as bytes into out (count bytes and a NUL, room for count + 1);
// false when a unit has no byte or room is short.
bool NameFromUtf16(const wchar_t* units, std::size_t count, char* out, std::size_t room);
