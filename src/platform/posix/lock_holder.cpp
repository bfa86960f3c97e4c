#include "platform/posix/lock_holder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/retried_calls.h"
#include "text/decimal_string.h"

namespace {

// The locked file as this process sees it, and as /proc names it.
struct Target {
  struct stat file;
  unsigned major, minor;
  LockKind kind;
  // The run's own program file, as stat finds it (not as an open of
  // /proc/self/exe would: an emulator such as qemu-user answers that one with
  // the emulated program, and everything else with itself).
  struct stat program;
  bool programKnown;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Matches(const Target& target, const LockEntry& entry) {
  return !entry.waiting && entry.kind == target.kind && entry.major == target.major &&
         entry.minor == target.minor && entry.inode == target.file.st_ino;
}

// A name of /proc or of a process's fdinfo that is a number: a process's,
// or a descriptor's.
bool IsNumber(const char* name) {
  const std::size_t length = std::strlen(name);
  return length > 0 && length <= kDecimalDigitsMax && std::strspn(name, "0123456789") == length;
}

// Whether the descriptor named fd of the process (its /proc directory) holds
// the lock: its fdinfo shows one of the kind on the file's numbers, and the
// descriptor leads to the file itself. Only then is it stat'ed, so that a
// descriptor on a file system that does not answer (a network one gone
// away) is never asked about.
bool DescriptorHolds(const Target& target, int process, const char* fd) {
  char path[8 + kDecimalDigitsMax] = "fdinfo/";
  std::strcat(path, fd);
  LineReader info{OpenAtRetrying(process, path, O_RDONLY | O_NOCTTY)};
  if (info.fd < 0) return false;
  bool locked = false;
  const char* line;
  std::size_t length;
  while (!locked && NextLine(info, line, length)) {
    const char* value;
    std::size_t size;
    LockEntry entry;
    locked = FdinfoValue(line, length, "lock", value, size) && ParseLockLine(value, size, entry) &&
             Matches(target, entry);
  }
  close(info.fd);
  if (!locked) return false;
  std::strcpy(path, "fd/");
  std::strcat(path, fd);
  struct stat st;
  return fstatat(process, path, &st, 0) == 0 && SameFile(st, target.file);
}

bool ProcessHolds(const Target& target, int process) {
  DIR* fds = fdopendir(OpenAtRetrying(process, "fdinfo", O_RDONLY | O_DIRECTORY));
  if (fds == nullptr) return false;
  bool holds = false;
  for (const struct dirent* d; !holds && (d = readdir(fds)) != nullptr;) {
    holds = IsNumber(d->d_name) && DescriptorHolds(target, process, d->d_name);
  }
  closedir(fds);
  return holds;
}

// The command name, its line end cut.
bool ReadCommandName(int process, ShortString& name) {
  const int fd = OpenAtRetrying(process, "comm", O_RDONLY | O_NOCTTY);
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

// The holder, when the process of that number holds the lock. Every look
// goes through one descriptor of its /proc directory, which answers for that
// process alone, even once its number is taken again.
bool Holder(const Target& target, int proc, const char* pid, LockHolder& holder) {
  const int dir = OpenAtRetrying(proc, pid, O_RDONLY | O_DIRECTORY);
  if (dir < 0) return false;
  bool found = ProcessHolds(target, dir);
  // A process's /proc directory is its effective user's while it may be
  // looked into, which ProcessHolds found it may.
  struct stat owner, program;
  const bool same = found && target.programKnown && fstat(dir, &owner) == 0 &&
                    owner.st_uid == geteuid() && fstatat(dir, "exe", &program, 0) == 0 &&
                    SameFile(program, target.program);
  if (same) {
    holder.kind = LockHolderKind::kSameProgram;
  } else if (found && ReadCommandName(dir, holder.name)) {
    holder.kind = LockHolderKind::kNamedProcess;
  } else {
    found = false;
  }
  close(dir);
  if (found) holder.process = static_cast<std::uint32_t>(std::strtoul(pid, nullptr, 10));
  return found;
}

bool HolderByNumber(const Target& target, std::uint32_t number, LockHolder& holder) {
  const int proc = OpenAtRetrying(AT_FDCWD, "/proc", O_RDONLY | O_DIRECTORY);
  if (proc < 0) return false;
  char pid[kDecimalDigitsMax + 1];
  pid[PutDecimal(number, 1, pid)] = '\0';
  const bool found = Holder(target, proc, pid, holder);
  close(proc);
  return found;
}

// Every process but this one, in the order /proc lists them.
bool AnyHolder(const Target& target, LockHolder& holder) {
  DIR* processes = fdopendir(OpenAtRetrying(AT_FDCWD, "/proc", O_RDONLY | O_DIRECTORY));
  if (processes == nullptr) return false;
  const unsigned long self = static_cast<unsigned long>(getpid());
  bool found = false;
  for (const struct dirent* d; !found && (d = readdir(processes)) != nullptr;) {
    if (IsNumber(d->d_name) && std::strtoul(d->d_name, nullptr, 10) != self)
      found = Holder(target, dirfd(processes), d->d_name, holder);
  }
  closedir(processes);
  return found;
}

}  // namespace

LockHolder FindLockHolder(int fd, LockKind kind) {
  LockHolder holder;
  Target target;
  if (fstat(fd, &target.file) != 0) return holder;
  LockDevice(fd, target.file, target.major, target.minor);
  target.kind = kind;
  target.programKnown = stat("/proc/self/exe", &target.program) == 0;
  LineReader locks{OpenAtRetrying(AT_FDCWD, "/proc/locks", O_RDONLY | O_NOCTTY)};
  if (locks.fd < 0) return holder;
  bool found = false, unnumbered = false;
  const char* line;
  std::size_t length;
  while (!found && NextLine(locks, line, length)) {
    LockEntry entry;
    if (!ParseLockLine(line, length, entry) || !Matches(target, entry)) continue;
    if (entry.process > 0 && entry.process <= 0xFFFFFFFF) {
      found = HolderByNumber(target, static_cast<std::uint32_t>(entry.process), holder);
    } else if (entry.process == -1) {
      unnumbered = true;
    }
  }
  close(locks.fd);
  if (!found && unnumbered) found = AnyHolder(target, holder);
  if (!found) holder = LockHolder{};
  return holder;
}
