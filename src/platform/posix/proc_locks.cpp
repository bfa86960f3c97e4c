#include "platform/posix/proc_locks.h"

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

// A line of mountinfo: the mount's number, its parent's, and its device
// (major and minor in decimal), then more.
bool ReadMountLine(const char* line, std::size_t length, std::uint64_t& mount, unsigned& major,
                   unsigned& minor) {
  Words words{line, line + length};
  const char* word;
  std::size_t size;
  if (!words.Next(word, size)) return false;
  const char* at = word;
  if (!ReadNumber(at, word + size, 10, '\0', mount)) return false;
  if (!words.Next(word, size) || !words.Next(word, size)) return false;
  at = word;
  const char* end = word + size;
  std::uint64_t high, low;
  if (!ReadNumber(at, end, 10, ':', high) || at == end) return false;
  ++at;
  if (!ReadNumber(at, end, 10, '\0', low)) return false;
  major = static_cast<unsigned>(high);
  minor = static_cast<unsigned>(low);
  return major == high && minor == low;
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

bool NextLine(LineReader& reader, const char*& line, std::size_t& length) {
  for (;;) {
    const char* first = reader.buffer + reader.begin;
    const void* end = std::memchr(first, '\n', reader.held - reader.begin);
    if (end != nullptr) {
      line = first;
      length = static_cast<std::size_t>(static_cast<const char*>(end) - first);
      reader.begin += length + 1;
      return true;
    }
    if (reader.begin == 0 && reader.held == sizeof reader.buffer) return false;
    // The part line waits at the buffer's front for the rest.
    std::memmove(reader.buffer, first, reader.held - reader.begin);
    reader.held -= reader.begin;
    reader.begin = 0;
    const ssize_t got =
        ReadRetrying(reader.fd, reader.buffer + reader.held, sizeof reader.buffer - reader.held);
    if (got <= 0) return false;
    reader.held += static_cast<std::size_t>(got);
  }
}

bool FdinfoValue(const char* line, std::size_t length, const char* tag, const char*& value,
                 std::size_t& valueLength) {
  const std::size_t tagLength = std::strlen(tag);
  if (length <= tagLength || std::memcmp(line, tag, tagLength) != 0 || line[tagLength] != ':')
    return false;
  std::size_t at = tagLength + 1;
  while (at < length && (line[at] == '\t' || line[at] == ' ')) ++at;
  value = line + at;
  valueLength = length - at;
  return true;
}

void LockDevice(int fd, const struct stat& st, unsigned& deviceMajor, unsigned& deviceMinor) {
  deviceMajor = major(st.st_dev);
  deviceMinor = minor(st.st_dev);
  // The descriptor's mount, as this process's fdinfo gives it (statx's
  // STATX_MNT_ID would too, but qemu-user answers it with 0).
  char path[32 + kDecimalDigitsMax] = "/proc/self/fdinfo/";
  const std::size_t prefix = std::strlen(path);
  path[prefix + PutDecimal(static_cast<std::uint32_t>(fd), 1, path + prefix)] = '\0';
  LineReader reader{OpenAtRetrying(AT_FDCWD, path, O_RDONLY | O_NOCTTY)};
  if (reader.fd < 0) return;
  const char* line;
  std::size_t length;
  std::uint64_t mount = 0;
  bool known = false;
  while (!known && NextLine(reader, line, length)) {
    const char* value;
    std::size_t size;
    known = FdinfoValue(line, length, "mnt_id", value, size) &&
            ReadNumber(value, value + size, 10, '\0', mount);
  }
  close(reader.fd);
  if (!known) return;
  reader = LineReader{OpenAtRetrying(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_NOCTTY)};
  if (reader.fd < 0) return;
  while (NextLine(reader, line, length)) {
    std::uint64_t id;
    unsigned high, low;
    if (ReadMountLine(line, length, id, high, low) && id == mount) {
      deviceMajor = high;
      deviceMinor = low;
      break;
    }
  }
  close(reader.fd);
}
