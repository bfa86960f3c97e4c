#include "checksum/data_file.h"

#include <cstring>

#include "platform/dos_errors.h"
#include "text/short_string.h"

DosError OpenDataFile(HostDirectory& directory, const unsigned char* name, std::size_t length,
                      DataFile& file) {
  char path[kShortStringCapacity + 1];
  if (length == 0 || length > kShortStringCapacity || std::memchr(name, 0, length) != nullptr)
    return kDosFileNotFound;
  std::memcpy(path, name, length);
  path[length] = '\0';
  HostHandle handle;
  if (const DosError error = HostOpenDataRead(directory, path, handle, file.stamp, file.found))
    return error;
  file.handle = handle;
  file.position = 0;
  return kDosNoError;
}

DosError ReadDataBlock(DataFile& file, void* buffer, std::size_t count, std::size_t& got) {
  // No more than the size at the open, so the CRC is that of the file the
  // open found, and a file that grows meanwhile ends the reading there.
  const std::uint64_t size = file.stamp.size;
  const std::uint64_t left = size > file.position ? size - file.position : 0;
  const std::size_t asked = left < count ? static_cast<std::size_t>(left) : count;
  got = 0;
  if (const DosError error = HostRead(file.handle, buffer, asked, asked, got)) {
    got = 0;
    return error;
  }
  file.position += got;
  return kDosNoError;
}

bool DataAtEnd(const DataFile& file) {
  return file.position >= file.stamp.size;
}

bool DataReadWholeAndUnchanged(const DataFile& file) {
  FileStamp now;
  return file.position == file.stamp.size && HostStampOf(file.found, now) == kDosNoError &&
         SameFileUnchanged(now, file.stamp);
}

void CloseDataFile(DataFile& file) {
  if (file.handle == kNoHandle) return;
  (void)HostClose(file.handle);
  file.handle = kNoHandle;
}
