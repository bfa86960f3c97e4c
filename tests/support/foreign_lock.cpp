#include "support/foreign_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "support/poll.h"

namespace {

// Whether some process holds a lock on dir that keeps out an exclusive one:
// the test's own ask is let go at once.
bool LockedByAnother(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return busy;
}

// Where PATH finds the program, or "".
std::string InPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::istringstream folders(path == nullptr ? "" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + program;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace

ForeignLock::ForeignLock(const std::string& dir, unsigned user, const std::string& name) {
  std::string command = "flock";
  if (name != command) {
    link_ = std::make_unique<ScratchDir>();
    command = link_->Join(name);
    const std::string flock = InPath("flock");
    if (flock.empty() || chmod(link_->path().c_str(), 0755) != 0 ||
        symlink(flock.c_str(), command.c_str()) != 0)
      return;
  }
  const std::string id = std::to_string(user);
  const std::string reuid = "--reuid=" + id, regid = "--regid=" + id;
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    execlp("setpriv", "setpriv", reuid.c_str(), regid.c_str(), "--clear-groups", command.c_str(),
           "-s", dir.c_str(), "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return;
  setpgid(pid_, pid_);
  bool ended = false;
  held_ = PollUntil([&] { return LockedByAnother(dir); },
                    [&] { return ended = waitpid(pid_, nullptr, WNOHANG) == pid_; });
  // What has ended is no longer there to be killed.
  if (ended) pid_ = -1;
}

ForeignLock::~ForeignLock() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}
