#include "platform/windows/own_names.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/own_files.h"
#include "text/ascii.h"

namespace {

// The names one after the other, each behind its length byte.
struct Names {
  unsigned char* pool = nullptr;
  std::size_t used = 0, room = 0;
};

Names own;

bool SameName(const unsigned char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (UpperCaseChar(a[i]) != UpperCaseChar(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

void NoteOwnName(const char* name) {
  const std::size_t length = std::strlen(name);
  void* pool = own.pool;
  // Without memory for it, a TIC file that names another as its payload
  // gets that file's CRC, as any other payload's.
  if (length > 255 || !HostGrow(pool, own.room, own.used + 1 + length, 1)) return;
  own.pool = static_cast<unsigned char*>(pool);
  own.pool[own.used] = static_cast<unsigned char>(length);
  std::memcpy(own.pool + own.used + 1, name, length);
  own.used += 1 + length;
}

bool IsOwnName(const char* name, std::size_t length) {
  for (std::size_t at = 0; at < own.used; at += 1 + std::size_t{own.pool[at]}) {
    if (own.pool[at] == length && SameName(own.pool + at + 1, name, length)) return true;
  }
  return false;
}

void ForgetOwnNames() {
  HostRelease(own.pool);
  own = Names{};
}

void HostNoteOwnName(const char* name) {
  NoteOwnName(name);
}
