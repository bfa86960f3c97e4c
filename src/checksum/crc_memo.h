// The CRCs of the data files read so far in the directory being worked on,
// so that a file named by many FILE lines, in one TIC file or in many, is
// read once. A file is known again by its stamp (device, inode, size and
// modification and change times): a file written meanwhile is read again.
// A name already seen is checked against its file without opening it. What
// cannot be remembered for lack of memory is simply read again. A memo
// belongs to one directory's part of the run: the driver makes it fresh for
// each directory and releases it after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "text/short_string.h"

struct RememberedCrc;

// The remembered files, with two open-addressing indexes over them (by name
// and by stamp) whose slots hold an item's number plus one, 0 being free.
// The indexes are kept at most half full.
struct CrcMemo {
  RememberedCrc* items = nullptr;
  std::size_t count = 0, capacity = 0;
  std::uint32_t* byName = nullptr;
  std::uint32_t* byStamp = nullptr;
  std::size_t slots = 0;  // a power of two
  unsigned char* names = nullptr;
  std::size_t namesUsed = 0, namesRoom = 0;
};

// The CRC of the file that name led to when it was remembered, if the name
// still leads to that file, unchanged.
[[nodiscard]] bool RecallCrcByName(const CrcMemo& memo, const ShortString& name,
                                   std::uint32_t& crc);

// The CRC of the file with this stamp, if it was read before under any name.
[[nodiscard]] bool RecallCrcByStamp(const CrcMemo& memo, const FileStamp& stamp,
                                    std::uint32_t& crc);

void RememberCrc(CrcMemo& memo, const ShortString& name, const FileStamp& stamp, std::uint32_t crc);

// Forgets every file; releases the memory.
void ReleaseCrcMemo(CrcMemo& memo);
