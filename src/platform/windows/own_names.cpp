#include "platform/windows/own_names.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/own_files.h"
#include "text/ascii.h"

namespace {

bool SameName(const unsigned char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (UpperCaseChar(a[i]) != UpperCaseChar(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

void NoteOwnName(HostDirectory& directory, const char* name) {
  DirectoryFacts& own = directory.facts;
  const std::size_t length = std::strlen(name);
  void* pool = own.ownNames;
  // Without memory for it, a TIC file that names another as its payload
  // gets that file's CRC, as any other payload's.
  if (length > 255 || !HostGrow(pool, own.ownRoom, own.ownUsed + 1 + length, 1)) return;
  own.ownNames = static_cast<unsigned char*>(pool);
  own.ownNames[own.ownUsed] = static_cast<unsigned char>(length);
  std::memcpy(own.ownNames + own.ownUsed + 1, name, length);
  own.ownUsed += 1 + length;
}

bool IsOwnName(const HostDirectory& directory, const char* name, std::size_t length) {
  const DirectoryFacts& own = directory.facts;
  for (std::size_t at = 0; at < own.ownUsed; at += 1 + std::size_t{own.ownNames[at]}) {
    if (own.ownNames[at] == length && SameName(own.ownNames + at + 1, name, length)) return true;
  }
  return false;
}

void ForgetOwnNames(HostDirectory& directory) {
  DirectoryFacts& own = directory.facts;
  HostRelease(own.ownNames);
  own.ownNames = nullptr;
  own.ownUsed = own.ownRoom = 0;
}

void HostNoteOwnName(HostDirectory& directory, const char* name) {
  NoteOwnName(directory, name);
}
