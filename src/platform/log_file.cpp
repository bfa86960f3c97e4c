#include "platform/log_file.h"

void NoteLogFile(HostLog& log, std::uint64_t device, std::uint64_t inode) {
  log.device = device;
  log.inode = inode;
  log.known = true;
}

bool IsLogFile(const HostLog* log, std::uint64_t device, std::uint64_t inode) {
  return log != nullptr && log->known && device == log->device && inode == log->inode;
}

bool MayBeLogFile(const HostLog* log, std::uint64_t inode) {
  return log != nullptr && log->known && inode == log->inode;
}
