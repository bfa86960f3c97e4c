// The CRCs of the data files read so far in the directory being worked on,
// so that a file named by many FILE lines, in one TIC file or in many, is
// read once. A file is known again by its stamp (device, inode, size and
// modification and change times): a file written meanwhile is read again.
// A name already seen is checked against its file without opening it. What
// cannot be remembered for lack of memory is simply read again.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "text/short_string.h"

// The CRC of the file that name led to when it was remembered, if the name
// still leads to that file, unchanged.
bool RecallCrcByName(const ShortString& name, std::uint32_t& crc);

// The CRC of the file with this stamp, if it was read before under any name.
bool RecallCrcByStamp(const FileStamp& stamp, std::uint32_t& crc);

void RememberCrc(const ShortString& name, const FileStamp& stamp, std::uint32_t crc);

// Forgets every file, for the next directory; releases the memory.
void ForgetCrcs();
