#include "platform/posix/beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

#include "platform/posix/retried_calls.h"

namespace {

// Linux follows at most 40 symbolic links in one name (MAXSYMLINKS); the walk
// stops at the same count so that both ways agree.
constexpr int kMaxLinks = 40;
// A name from a TIC file holds at most 255 bytes.
constexpr std::size_t kMaxPath = 255;
// What is left of a name, with link targets spliced in front of it. The
// longest target readlink can give (PATH_MAX - 1 bytes) and a slash always fit
// in front of the longest name; only chains of long targets can overflow.
constexpr std::size_t kSpliceRoom = PATH_MAX + kMaxPath + 1;
// The kernel gives EAGAIN when a rename anywhere in the system raced with a
// "..": it is asked again a few times, then the walk answers instead.
constexpr int kRaceRetries = 8;

// What the kernel offers is the same for the whole process: asked once.
enum class Resolver { kNotProbed, kOpenat2, kWalk };
Resolver resolver = Resolver::kNotProbed;
bool walkForced = false;
bool lastUsedOpenat2 = false;

int Openat2(int base, const char* path, int flags) {
  open_how how{};
  how.flags = static_cast<unsigned>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, base, path, &how, sizeof how));
}

bool KernelResolvesBeneath() {
  int fd = Openat2(AT_FDCWD, ".", O_PATH);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  // ENOSYS: no such call (kernels before 5.6, qemu-user); EPERM: a seccomp
  // filter refuses it; E2BIG and EINVAL: a kernel that knows neither this
  // struct's size nor these flags. Any other failure is an answer of the call.
  return errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EINVAL;
}

// The walk: the directory reached so far (base, or a descriptor of the walk's
// own), the components entered from base to reach it, and the rest of the
// name still to resolve. A walk beneath base follows every link; one to a
// folder starts again at "/" for an absolute name, climbs by the folder's
// own "..", and follows only links that root or the trusted user owns.
struct Walk {
  int base;
  int dir;
  bool beneath;
  uid_t trusted;
  // At "/", whose names are opened as "/NAME" (dir is then base, unused).
  bool atRoot;
  // The names of the directories entered, each followed by its NUL.
  char trail[kSpliceRoom];
  std::size_t trailLength;
  // The rest of the name is rest + restStart up to the NUL in the last byte,
  // so a link's target is spliced in front of it in the bytes already used.
  char rest[kSpliceRoom];
  std::size_t restStart;
  int links;
};

void MoveTo(Walk& w, int dir) {
  if (w.dir != w.base) close(w.dir);
  w.dir = dir;
  w.atRoot = false;
}

// "..": back to the directory the trail's last entry was entered from. It is
// opened again from base along the trail rather than through the kernel's
// "..", which would lead outside if a directory of the trail were moved out
// during the walk.
int Leave(Walk& w) {
  if (w.trailLength == 0) return EXDEV;
  std::size_t end = w.trailLength - 1;
  while (end > 0 && w.trail[end - 1] != '\0') --end;
  w.trailLength = end;
  MoveTo(w, w.base);
  for (std::size_t at = 0; at < w.trailLength; at += strlen(w.trail + at) + 1) {
    int next = OpenAtRetrying(w.dir, w.trail + at, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (next < 0) return errno;
    MoveTo(w, next);
  }
  return 0;
}

// A name in the directory reached. At "/" it is opened by its absolute name
// rather than from a descriptor of "/" itself, which an emulator that keeps
// the guest's own files in a folder (qemu-user's -L) gives as that folder.
int OpenIn(const Walk& w, const char* name, int flags) {
  if (!w.atRoot) return OpenAtRetrying(w.dir, name, flags);
  char path[NAME_MAX + 2] = "/";
  strcpy(path + 1, name);
  return OpenAtRetrying(AT_FDCWD, path, flags);
}

// "..", in a walk to a folder: the parent of the directory reached ("/" is
// its own).
int Climb(Walk& w) {
  if (w.atRoot) return 0;
  int parent = OpenAtRetrying(w.dir, "..", O_PATH | O_DIRECTORY);
  if (parent < 0) return errno;
  MoveTo(w, parent);
  return 0;
}

// An absolute name or link target, in a walk to a folder: it goes on from "/".
void StartAtRoot(Walk& w) {
  MoveTo(w, w.base);
  w.atRoot = true;
}

int Enter(Walk& w, const char* name, int dir) {
  if (!w.beneath) {
    MoveTo(w, dir);
    return 0;
  }
  std::size_t length = strlen(name) + 1;
  if (w.trailLength + length > sizeof w.trail) {
    close(dir);
    return ENAMETOOLONG;
  }
  memcpy(w.trail + w.trailLength, name, length);
  w.trailLength += length;
  MoveTo(w, dir);
  return 0;
}

// A link's target, in a walk to a folder: only a link of root's or of the
// trusted user's is read, and the owner checked is the one of the link read
// (it is opened itself, so nothing can take its place in between); EXDEV for
// another's, failure for a name that is no link.
ssize_t ReadTrustedLink(const Walk& w, const char* name, char* target, std::size_t room,
                        int failure, int& error) {
  int link = OpenIn(w, name, O_PATH | O_NOFOLLOW);
  if (link < 0) {
    error = failure;
    return -1;
  }
  struct stat st;
  ssize_t n = -1;
  error = failure;
  if (fstat(link, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (st.st_uid != 0 && st.st_uid != w.trusted) {
      error = EXDEV;
    } else if ((n = readlinkat(link, "", target, room)) < 0) {
      error = errno;
    }
  }
  close(link);
  return n;
}

// The open of name failed with failure because, perhaps, it is a symbolic
// link: when it is one, its target takes its place in front of the rest of the
// name (followed by a slash when one followed the link) and 0 is returned;
// otherwise failure stands.
int Splice(Walk& w, const char* name, bool slashAfter, int failure) {
  char target[PATH_MAX];
  int refused = failure;
  ssize_t n = w.beneath ? readlinkat(w.dir, name, target, sizeof target)
                        : ReadTrustedLink(w, name, target, sizeof target, failure, refused);
  if (n < 0) return refused;
  if (++w.links > kMaxLinks) return ELOOP;
  if (n == 0) return ENOENT;
  if (target[0] == '/' && w.beneath) return EXDEV;
  std::size_t length = static_cast<std::size_t>(n) + (slashAfter ? 1 : 0);
  if (static_cast<std::size_t>(n) == sizeof target || length > w.restStart) return ENAMETOOLONG;
  w.restStart -= length;
  memcpy(w.rest + w.restStart, target, static_cast<std::size_t>(n));
  if (slashAfter) w.rest[w.restStart + static_cast<std::size_t>(n)] = '/';
  return 0;
}

bool Is(const char* name, const char* dots) {
  return strcmp(name, dots) == 0;
}

// Each component is opened with O_NOFOLLOW in the directory reached so far: a
// directory on the way as O_PATH, the last one with the caller's flags. A link
// shows as the open's failure (ENOTDIR when a directory was asked for, ELOOP
// otherwise) and is read instead of followed. Given lastName, the walk stops
// before the last component, which it copies there, and fd is the folder.
int Resolve(Walk& w, int flags, int& fd, char* lastName) {
  char name[NAME_MAX + 1];
  for (;;) {
    const char* rest = w.rest + w.restStart;
    if (*rest == '/') {
      if (w.beneath) return EXDEV;
      StartAtRoot(w);
      w.restStart += strspn(rest, "/");
      continue;
    }
    // A name that ends in a folder leaves no last component to stop at.
    if (*rest == '\0' && lastName != nullptr) return EISDIR;
    if (*rest == '\0') {
      // The name, or a link's target, ended in "." or "..": the directory
      // reached is the one meant.
      int opened = OpenAtRetrying(w.dir, ".", flags | O_DIRECTORY);
      if (opened < 0) return errno;
      fd = opened;
      return 0;
    }
    std::size_t length = strcspn(rest, "/");
    if (length > NAME_MAX) return ENAMETOOLONG;
    memcpy(name, rest, length);
    name[length] = '\0';
    std::size_t slashes = strspn(rest + length, "/");
    w.restStart += length + slashes;
    bool last = w.rest[w.restStart] == '\0';
    if (Is(name, ".")) continue;
    if (Is(name, "..")) {
      if (int error = w.beneath ? Leave(w) : Climb(w)) return error;
      continue;
    }
    // A slash after the name, or the caller's O_DIRECTORY, asks for a directory.
    bool slashAfter = slashes > 0;
    if (lastName != nullptr && last) {
      if (slashAfter) return EISDIR;
      memcpy(lastName, name, length + 1);
      fd = w.atRoot          ? OpenAtRetrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY)
           : w.dir == w.base ? OpenAtRetrying(w.base, ".", O_PATH | O_DIRECTORY)
                             : w.dir;
      if (fd < 0) return errno;
      w.dir = w.base;
      return 0;
    }
    bool directory = slashAfter || (flags & O_DIRECTORY) != 0;
    int openFlags = last ? flags | (directory ? O_DIRECTORY : 0) : O_PATH | O_DIRECTORY;
    int opened = OpenIn(w, name, openFlags | O_NOFOLLOW);
    if (opened >= 0 && last) {
      fd = opened;
      return 0;
    }
    if (opened >= 0) {
      if (int error = Enter(w, name, opened)) return error;
      continue;
    }
    int failure = errno;
    if (failure != ELOOP && !(failure == ENOTDIR && directory)) return failure;
    if (int error = Splice(w, name, slashAfter, failure)) return error;
  }
}

int WalkPath(int base, const char* path, bool beneath, uid_t trusted, int flags, int& fd,
             char* lastName) {
  if (*path == '\0') return ENOENT;
  Walk w;
  w.base = base;
  w.dir = base;
  w.beneath = beneath;
  w.trusted = trusted;
  w.atRoot = false;
  w.trailLength = 0;
  std::size_t length = strlen(path);
  w.restStart = sizeof w.rest - 1 - length;
  memcpy(w.rest + w.restStart, path, length + 1);
  w.links = 0;
  int error = Resolve(w, flags, fd, lastName);
  MoveTo(w, base);
  return error;
}

}  // namespace

int OpenBeneath(int base, const char* path, int flags, int& fd) {
  // O_PATH alone would open a last link itself in the walk, where the kernel
  // follows it; with O_DIRECTORY a link there is seen, as for any directory.
  const bool pathOnly = (flags & O_PATH) != 0 && (flags & O_DIRECTORY) == 0;
  if ((flags & (O_CREAT | O_NOFOLLOW)) != 0 || pathOnly) return EINVAL;
  if (strnlen(path, kMaxPath + 1) > kMaxPath) return ENAMETOOLONG;
  if (resolver == Resolver::kNotProbed)
    resolver = KernelResolvesBeneath() ? Resolver::kOpenat2 : Resolver::kWalk;
  lastUsedOpenat2 = resolver == Resolver::kOpenat2 && !walkForced;
  if (lastUsedOpenat2) {
    int races = 0;
    for (;;) {
      int opened = Openat2(base, path, flags);
      if (opened >= 0) {
        fd = opened;
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN || ++races == kRaceRetries) break;
    }
    if (errno != EAGAIN) return errno;
    lastUsedOpenat2 = false;
  }
  return WalkPath(base, path, true, 0, flags, fd, nullptr);
}

int OpenFolderOf(int base, const char* path, uid_t trusted, int& folder, char* last) {
  if (strnlen(path, PATH_MAX) == PATH_MAX) return ENAMETOOLONG;
  return WalkPath(base, path, false, trusted, 0, folder, last);
}

void ForceBeneathWalkForTests(bool force) {
  walkForced = force;
  if (!force) resolver = Resolver::kNotProbed;
}

bool BeneathUsedOpenat2ForTests() {
  return lastUsedOpenat2;
}
