#include "platform/log_file.h"

namespace {

bool known = false;
std::uint64_t logDevice = 0, logInode = 0;

}  // namespace

void NoteLogFile(std::uint64_t device, std::uint64_t inode) {
  logDevice = device;
  logInode = inode;
  known = true;
}

bool IsLogFile(std::uint64_t device, std::uint64_t inode) {
  return known && device == logDevice && inode == logInode;
}

bool MayBeLogFile(std::uint64_t inode) {
  return known && inode == logInode;
}
