#include "platform/posix/proc_locks.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/retried_calls.h"
#include "text/decimal_string.h"

namespace {

// The words of a line, one at a time: blanks separate them.
struct Words {
  const char* at;
  const char* end;

  bool Next(const char*& word, std::size_t& length) {
    while (at < end && *at == ' ') ++at;
    word = at;
    while (at < end && *at != ' ') ++at;
    length = static_cast<std::size_t>(at - word);
    return length > 0;
  }
};

bool Same(const char* word, std::size_t length, const char* text) {
  return std::strlen(text) == length && std::memcmp(word, text, length) == 0;
}

// Digits of the base, all of the word up to stop (or its end); false when
// there are none, another byte comes first, or the value does not fit.
bool ReadNumber(const char*& at, const char* end, unsigned base, char stop, std::uint64_t& value) {
  value = 0;
  const char* first = at;
  for (; at < end && *at != stop; ++at) {
    unsigned digit;
    if (*at >= '0' && *at <= '9') {
      digit = static_cast<unsigned>(*at - '0');
    } else if (base == 16 && *at >= 'a' && *at <= 'f') {
      digit = static_cast<unsigned>(*at - 'a' + 10);
    } else {
      return false;
    }
    if (digit >= base || value > (UINT64_MAX - digit) / base) return false;
    value = value * base + digit;
  }
  return at > first;
}

bool ReadProcess(const char* word, std::size_t length, std::int64_t& process) {
  const char* at = word;
  const char* end = word + length;
  const bool negative = at < end && *at == '-';
  if (negative) ++at;
  std::uint64_t value;
  if (!ReadNumber(at, end, 10, '\0', value)) return false;
  process = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  return true;
}

bool ReadFileId(const char* word, std::size_t length, LockEntry& entry) {
  const char* at = word;
  const char* end = word + length;
  std::uint64_t major, minor;
  if (!ReadNumber(at, end, 16, ':', major) || at == end) return false;
  ++at;
  if (!ReadNumber(at, end, 16, ':', minor) || at == end) return false;
  ++at;
  if (!ReadNumber(at, end, 10, '\0', entry.inode)) return false;
  entry.major = static_cast<unsigned>(major);
  entry.minor = static_cast<unsigned>(minor);
  return entry.major == major && entry.minor == minor;
}

// The command name of a process ("self" for this one), its line end cut.
bool ReadCommandName(const char* process, ShortString& name) {
  char path[32] = "/proc/";
  std::strcat(path, process);
  std::strcat(path, "/comm");
  const int fd = OpenAtRetrying(AT_FDCWD, path, O_RDONLY | O_NOCTTY);
  if (fd < 0) return false;
  unsigned char bytes[64];
  const ssize_t got = ReadRetrying(fd, bytes, sizeof bytes);
  close(fd);
  if (got <= 0) return false;
  std::size_t length = static_cast<std::size_t>(got);
  if (bytes[length - 1] == '\n') --length;
  name = MakeShortString(bytes, length);
  return true;
}

// What is asked of every entry, and the answer once found.
struct Search {
  unsigned major, minor;
  std::uint64_t inode;
  LockKind kind;
  ShortString ownName;
  LockHolder& holder;
};

bool Answers(Search& search, const char* line, std::size_t length) {
  LockEntry entry;
  if (!ParseLockLine(line, length, entry) || entry.waiting || entry.kind != search.kind ||
      entry.process <= 0 || entry.process > 0xFFFFFFFF || entry.inode != search.inode ||
      entry.major != search.major || entry.minor != search.minor)
    return false;
  char process[kDecimalDigitsMax + 1];
  process[PutDecimal(static_cast<std::uint32_t>(entry.process), 1, process)] = '\0';
  ShortString name;
  if (!ReadCommandName(process, name) || name == search.ownName) return false;
  search.holder.process = static_cast<std::uint32_t>(entry.process);
  search.holder.name = name;
  return true;
}

}  // namespace

bool ParseLockLine(const char* line, std::size_t length, LockEntry& entry) {
  Words words{line, line + length};
  const char* word;
  std::size_t size;
  // The ordinal, "N:".
  if (!words.Next(word, size) || word[size - 1] != ':') return false;
  if (!words.Next(word, size)) return false;
  entry.waiting = Same(word, size, "->");
  if (entry.waiting && !words.Next(word, size)) return false;
  entry.kind = Same(word, size, "FLOCK")                                 ? LockKind::kFlock
               : Same(word, size, "POSIX") || Same(word, size, "OFDLCK") ? LockKind::kRecord
                                                                         : LockKind::kOther;
  // Two words more: ADVISORY and READ, say.
  for (int skipped = 0; skipped < 2; ++skipped) {
    if (!words.Next(word, size)) return false;
  }
  if (!words.Next(word, size) || !ReadProcess(word, size, entry.process)) return false;
  return words.Next(word, size) && ReadFileId(word, size, entry);
}

bool FindOtherHolder(dev_t device, ino_t inode, LockKind kind, LockHolder& holder) {
  Search search{major(device), minor(device), inode, kind, ShortString{}, holder};
  if (!ReadCommandName("self", search.ownName)) return false;
  const int fd = OpenAtRetrying(AT_FDCWD, "/proc/locks", O_RDONLY | O_NOCTTY);
  if (fd < 0) return false;
  // Lines are read into the buffer in turn; a part line waits at its front
  // for the rest. The kernel's lines are far shorter than the buffer.
  char buffer[4096];
  std::size_t held = 0;
  bool found = false;
  while (!found) {
    const ssize_t got = ReadRetrying(fd, buffer + held, sizeof buffer - held);
    if (got <= 0) break;
    held += static_cast<std::size_t>(got);
    std::size_t begin = 0;
    for (std::size_t at = 0; at < held && !found; ++at) {
      if (buffer[at] != '\n') continue;
      found = Answers(search, buffer + begin, at - begin);
      begin = at + 1;
    }
    // A line that fills the whole buffer is no line of the kernel's.
    if (begin == 0 && held == sizeof buffer) break;
    std::memmove(buffer, buffer + begin, held - begin);
    held -= begin;
  }
  close(fd);
  return found;
}
