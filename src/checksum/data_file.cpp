/*
 * Carries a DataFile from bind to open, reads and close, with the open flag deciding whether reads
 * and closes act. Failures go to SetIoResult, so a 0 from ReadBlock may mean a failure or the end.
 * ReadBlock and DataAtEnd both measure the position against the size stamped at the open.
 */
#include "checksum/data_file.h"

#include "io/io_result.h"
#include "platform/dos_errors.h"
#include "platform/files.h"

void BindDataFile(DataFile& file, const ShortString& name) {
  file.name = name;
  file.bound = true;
}

void OpenDataFile(DataFile& file) {
  if (!file.bound) {
    SetIoResult(kFileNotBound);
    return;
  }
  char path[kShortStringCapacity + 1];
  if (file.name.length == 0 || !ToCString(file.name, path)) {
    SetIoResult(kDosFileNotFound);
    return;
  }
  HostHandle handle;
  std::uint16_t error = HostOpenDataRead(path, handle, file.stamp);
  if (error != 0) {
    SetIoResult(error);
    return;
  }
  file.handle = handle;
  file.position = 0;
  file.open = true;
}

std::uint16_t ReadBlock(DataFile& file, void* buffer, std::uint16_t count) {
  if (!file.open) {
    SetIoResult(kFileNotOpen);
    return 0;
  }
  // No more than the size at the open, so the CRC is that of the file the
  // open found, and a file that grows meanwhile ends the reading there.
  const std::uint64_t size = file.stamp.size;
  // For a size of 100000 and a count of 62000, successive full reads ask for 62000, then 38000,
  // then 0.
  std::uint64_t left = size > file.position ? size - file.position : 0;
  std::size_t asked = left < count ? static_cast<std::size_t>(left) : count;
  std::size_t got = 0;
  std::uint16_t error = HostRead(file.handle, buffer, asked, asked, got);
  if (error != 0) {
    SetIoResult(error);
    return 0;
  }
  file.position += got;
  return static_cast<std::uint16_t>(got);
}

bool DataAtEnd(DataFile& file) {
  if (!file.open) {
    SetIoResult(kFileNotOpen);
    return false;
  }
  return file.position >= file.stamp.size;
}

void CloseDataFile(DataFile& file) {
  if (!file.open) {
    SetIoResult(kFileNotOpen);
    return;
  }
  // Cleared whatever HostClose returns, so a failed close still leaves the object closed.
  file.open = false;
  SetIoResult(HostClose(file.handle));
  file.handle = kNoHandle;
}
