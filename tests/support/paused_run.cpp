#include "support/paused_run.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace {

// Under an emulator the run may take a while to come to its flush.
constexpr auto kPauseLimit = std::chrono::seconds(60);

// strace writes this when the run has stopped; the run's own syscalls up to
// then are in the log too.
const std::string kStopped = "--- stopped by SIGSTOP ---";

bool Ended(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

PausedRun::PausedRun(const std::string& dir, const std::vector<std::string>& injections,
                     const std::vector<std::string>& wrapper) {
  // strace injects only into the calls it traces. The log names every
  // fsync's file (-y), so the pause is known to be the temporary file's flush.
  std::string traced = "trace=fsync";
  std::vector<std::string> prefix = {
      "strace", "-f", "-y", "-o", capture_.Join("log"), "-e", "inject=fsync:signal=SIGSTOP:when=1"};
  for (const std::string& injection : injections) {
    traced += "," + injection.substr(0, injection.find(':'));
    prefix.push_back("-e");
    prefix.push_back("inject=" + injection);
  }
  prefix.push_back("-e");
  prefix.push_back(traced);
  prefix.insert(prefix.end(), wrapper.begin(), wrapper.end());
  pid_ = StartNorkel(dir, capture_.Join("out"), capture_.Join("err"), prefix);
}

PausedRun::~PausedRun() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  WaitStatus(pid_);
}

bool PausedRun::WaitUntilPaused() {
  const auto deadline = std::chrono::steady_clock::now() + kPauseLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (capture_.Exists("log") && capture_.Read("log").find(kStopped) != std::string::npos)
      return true;
    if (Ended(pid_)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool PausedRun::PausedAtTheTempFlush() const {
  const std::string log = capture_.Read("log");
  std::size_t flush = log.find("fsync(");
  return flush != std::string::npos && log.find("/NORKEL.TM!>) = 0", flush) < log.find(kStopped);
}

RunResult PausedRun::Finish() {
  // The run is in strace's session and process group (see StartNorkel), and
  // the only one there to be stopped.
  kill(-pid_, SIGCONT);
  RunResult r;
  r.status = WaitStatus(pid_);
  pid_ = -1;
  r.out = capture_.Read("out");
  r.err = capture_.Read("err");
  return r;
}
