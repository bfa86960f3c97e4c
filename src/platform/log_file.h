// The log's own file, kept in the run's HostLog once the log is open
// (report_stream.h), so that no run ever takes it for a TIC file or a data
// file, wherever it lies and by whatever name it is reached: the directory
// search passes over it, and an open of it for reading finds no file there.
// The modules above never look into it. On Windows the device is the
// volume's serial number and the inode the file's index, and the log's name
// is kept too, for the directory search (windows/log_name.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct HostLog {
  bool known = false;
  std::uint64_t device = 0, inode = 0;
#if defined(_WIN32)
  // The log's last component, as its path gave it, when it fits MAX_PATH.
  wchar_t name[260] = {};
  bool named = false;
#endif
};

void NoteLogFile(HostLog& log, std::uint64_t device, std::uint64_t inode);

// Whether the file is the log; a null log is none.
[[nodiscard]] bool IsLogFile(const HostLog* log, std::uint64_t device, std::uint64_t inode);

// Whether a file of this inode number, on a device not told, may be the log:
// for a directory listing, which tells the number alone.
[[nodiscard]] bool MayBeLogFile(const HostLog* log, std::uint64_t inode);
