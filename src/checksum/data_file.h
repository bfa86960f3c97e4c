// DataFile: a file named by a FILE line, opened by name and read in blocks.
// The open is for reading only and admits only regular files, so a read-only
// file gets its CRC and a FIFO, device or directory never hangs or floods the
// run. The name is used whole (up to 255 bytes), never leads out of the
// current directory (not by "..", an absolute name or a symbolic link), and
// where it does not exist as written is found without regard to letter case;
// a name that leads to no regular file, an empty one and one holding a NUL
// byte give code 2, any other failure of the open its own code. Every
// operation acts even while a result code is pending and reports failure
// through IoResultCode. The object is the file's only reader, so it keeps the
// position itself; the size is the one the open found, and reads go on until
// they reach it.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "text/short_string.h"

struct DataFile {
  HostHandle handle = kNoHandle;
  bool open = false;
  bool bound = false;
  std::uint64_t position = 0;
  FileStamp stamp;  // the file the open found, as it was then; its size is where reads end
  ShortString name;
};

void BindDataFile(DataFile& file, const ShortString& name);

// Opens the bound file at its first byte.
void OpenDataFile(DataFile& file);

// Reads up to count bytes into buffer; returns the number read (0 on
// failure). A short read at the end is no failure; before the end a read that
// brings fewer bytes is continued.
std::uint16_t ReadBlock(DataFile& file, void* buffer, std::uint16_t count);

// True when the position is at or past the file's size.
bool DataAtEnd(DataFile& file);

void CloseDataFile(DataFile& file);
