// DataFile: a file named by a FILE line, opened by name and read in blocks.
// The open is for reading only and admits only regular files, so a read-only
// file gets its CRC and a FIFO, device or directory never hangs or floods the
// run. The name is used whole (up to 255 bytes), never leads out of the
// current directory (not by "..", an absolute name or a symbolic link), and
// where it does not exist as written is found without regard to letter case;
// a name that leads to no regular file, an empty one, one longer than 255
// bytes and one holding a NUL byte give 2, a file another program has open
// for writing 32, any other failure of the open its own DOS number. The size
// is the one the open found, and reads end there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

struct DataFile {
  HostHandle handle = kNoHandle;
  std::uint64_t position = 0;
  FileStamp stamp;  // the file the open found, as it was then; its size is where reads end
  char found[kDataNameRoom] = {};  // the name it was opened by
};

// Opens the file, named in the directory, at its first byte; 0 or the DOS
// number of the failure.
[[nodiscard]] DosError OpenDataFile(HostDirectory& directory, const unsigned char* name,
                                    std::size_t length, DataFile& file);

// Reads up to count bytes into buffer, got of them; a read that brings fewer
// before the end is continued. 0 or the DOS number of the failure.
[[nodiscard]] DosError ReadDataBlock(DataFile& file, void* buffer, std::size_t count,
                                     std::size_t& got);

// Whether the reads have reached the size the open found.
[[nodiscard]] bool DataAtEnd(const DataFile& file);

// Whether the file was read whole and is, by its name as found, still the
// file the open found, unchanged: written, cut short or replaced while it was
// read, it is not.
[[nodiscard]] bool DataReadWholeAndUnchanged(const DataFile& file);

// Nothing was written to it, so a failing close loses nothing.
void CloseDataFile(DataFile& file);
