#include "support/norkel_run.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/poll.h"

namespace fs = std::filesystem;

namespace {

// In the child: a new session in dir, no standard input, standard output and
// error to the capture files, which the program then holds through 1 and 2 only.
void EnterRun(const std::string& dir, const std::string& outPath, const std::string& errPath) {
  // Makes the child's pid its process group id too, which Signal relies on to reach a wrapper and
  // the program together.
  setsid();
  if (chdir(dir.c_str()) != 0) _exit(120);
  int in = open("/dev/null", O_RDONLY);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd : {in, out, err}) {
    // A number up to 2 is a standard stream itself and has to stay open.
    if (fd > 2) close(fd);
  }
}

// What strace writes to standard error of its own, before the run's console.
std::string WithoutStraceNotes(std::string err) {
  while (err.compare(0, 8, "strace: ") == 0) err.erase(0, err.find('\n') + 1);
  return err;
}

}  // namespace

StartedRun::StartedRun(const NorkelCall& call)
    : traced_(!call.wrapper.empty() && call.wrapper[0] == "strace") {
  const std::string outPath = capture_.Join("out"), errPath = capture_.Join("err");
  // Made before the fork, so the child has only to enter the run and call Exec.
  const PreparedCall prepared(call);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork a run");
  if (pid_ == 0) {
    EnterRun(call.dir, outPath, errPath);
    prepared.Exec();
  }
}

StartedRun::~StartedRun() {
  if (pid_ <= 0) return;
  Signal(SIGKILL);
  WaitStatus(pid_);
}

void StartedRun::Signal(int sig) const {
  // A child that has not yet made its session is in the test's group.
  if (kill(-pid_, sig) != 0) kill(pid_, sig);
}

bool StartedRun::Ended() const {
  return ProcessEnded(pid_);
}

bool StartedRun::EndsWithin(std::chrono::milliseconds limit) const {
  return PollUntil([this] { return Ended(); }, [] { return false; }, limit);
}

RunResult StartedRun::Finish() {
  RunResult r;
  // The captures are read after the wait, so they include what the run wrote just before its end.
  r.status = WaitStatus(pid_);
  pid_ = -1;
  r.out = Out();
  r.err = Err();
  return r;
}

RunResult StartedRun::ContinueToEnd() {
  const bool ended = PollUntil(
      [this] {
        Signal(SIGCONT);
        return EndsWithin(std::chrono::milliseconds(100));
      },
      [] { return false; });
  if (!ended) Signal(SIGKILL);
  return Finish();
}

std::string StartedRun::Out() const {
  return capture_.Exists("out") ? capture_.Read("out") : "";
}

std::string StartedRun::Err() const {
  std::string err = capture_.Exists("err") ? capture_.Read("err") : "";
  return traced_ ? WithoutStraceNotes(err) : err;
}

bool StartedRun::WaitForConsole(const std::string& text, Shows shows) const {
  return PollUntil(
      [&] {
        // Before the banner and notice are written, Console() returns a marker text, so an early
        // look does not match an empty expected text.
        return shows == Shows::kExactly ? Console() == text : Err().find(text) != std::string::npos;
      },
      [this] { return Ended(); });
}

bool StartedRun::WaitForOpenFile(const std::string& path) const {
  return WaitForOpenFileOf(pid_, path);
}

bool ProcessEnded(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool ProcessHoldsOpenFile(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const fs::path wanted = fs::weakly_canonical(path);
  std::error_code ec;
  for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code linkError;
    if (fs::read_symlink(it->path(), linkError) == wanted) return true;
  }
  return false;
}

bool WaitForOpenFileOf(pid_t pid, const std::string& path) {
  return PollUntil([&] { return ProcessHoldsOpenFile(pid, path); },
                   [pid] { return ProcessEnded(pid); });
}

StartedRun StartNorkel(const NorkelCall& call) {
  return StartedRun(call);
}

RunResult RunNorkel(const NorkelCall& call) {
  return StartNorkel(call).Finish();
}

int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A run killed by SIGKILL (9) gives 137, as a shell reports it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void MakeBigPayloadRun(const std::string& dir) {
  const std::string big = dir + "/BIG.DAT";
  WriteWholeFile(big, "");
  if (truncate(big.c_str(), 4LL << 20) != 0) throw std::runtime_error("cannot grow " + big);
  for (int i = 0; i < 20; ++i)
    WriteWholeFile(dir + "/S" + std::to_string(i) + ".TIC", "FILE BIG.DAT\r\n");
}
