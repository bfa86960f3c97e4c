#include "support/traced_run.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "support/poll.h"

namespace {

// strace writes this when the run has stopped; the run's own calls up to
// then are in the log too.
const std::string kStopped = "--- stopped by SIGSTOP ---";

}  // namespace

NorkelCall WithStrace(NorkelCall call, const std::string& log, std::string traced,
                      const std::vector<std::string>& injections,
                      const std::vector<std::string>& paths) {
  std::vector<std::string> words = {"strace", "-f", "-y", "-o", log};
  for (const std::string& path : paths) words.insert(words.end(), {"-P", path});
  // Where nothing is injected the run stops for the traced calls alone
  // (strace 6.1 injects nothing under --seccomp-bpf).
  if (injections.empty()) words.push_back("--seccomp-bpf");
  // strace injects only into the calls it traces.
  for (const std::string& injection : injections) {
    const std::string name = injection.substr(0, injection.find(':'));
    if (("," + traced + ",").find("," + name + ",") == std::string::npos) traced += "," + name;
    words.insert(words.end(), {"-e", "inject=" + injection});
  }
  words.insert(words.end(), {"-e", "trace=" + traced});
  call.wrapper.insert(call.wrapper.begin(), words.begin(), words.end());
  return call;
}

pid_t TracedProgram(const std::string& log) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // "PID name(" begins a call's line, the number padded with blanks;
    // "PID --- " and "PID +++ " do not.
    const std::size_t at = line.find_first_not_of("0123456789 ");
    if (at == 0 || at == std::string::npos || line[at] == '-' || line[at] == '+') continue;
    return static_cast<pid_t>(std::stol(line));
  }
  return -1;
}

std::vector<std::string> UnderStrace(const std::vector<std::string>& options) {
  std::vector<std::string> words = {"strace", "-f", "-o", "/dev/null"};
  words.insert(words.end(), options.begin(), options.end());
  return words;
}

int CountStops(const std::string& log) {
  std::istringstream lines(log);
  std::set<std::string> signalled;
  int stops = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::string pid = line.substr(0, line.find(' '));
    if (line.find(" --- SIGSTOP {") != std::string::npos) {
      signalled.insert(pid);
    } else if (line.find(kStopped) != std::string::npos && signalled.erase(pid) > 0) {
      ++stops;
    }
  }
  return stops;
}

int CountCalls(const std::string& log, const std::vector<std::string>& calls,
               const std::vector<std::string>& holding) {
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    // "PID name(" begins a call's line.
    std::size_t open = line.find('(');
    std::size_t space = line.rfind(' ', open);
    if (open == std::string::npos || space == std::string::npos) continue;
    const std::string name = line.substr(space + 1, open - space - 1);
    if (std::find(calls.begin(), calls.end(), name) == calls.end()) continue;
    if (std::all_of(holding.begin(), holding.end(), [&line](const std::string& text) {
          return line.find(text) != std::string::npos;
        }))
      ++count;
  }
  return count;
}

TracedRun::TracedRun(NorkelCall call, const std::string& traced,
                     const std::vector<std::string>& injections,
                     const std::vector<std::string>& paths)
    : run_(WithStrace(std::move(call), logs_.Join("log"), traced, injections, paths)) {}

std::string TracedRun::Log() const {
  return logs_.Exists("log") ? logs_.Read("log") : "";
}

bool TracedRun::WaitForLog(const std::function<bool(const std::string& log)>& done) const {
  return PollUntil([&] { return done(Log()); }, [this] { return run_.Ended(); });
}

bool TracedRun::WaitForStops(int times) const {
  return WaitForLog([times](const std::string& log) { return CountStops(log) >= times; });
}

bool TracedRun::SignalProgram(int sig) const {
  const pid_t program = TracedProgram(Log());
  return program > 0 && kill(program, sig) == 0;
}

RunResult TracedRun::Finish() {
  // The run is in strace's session and process group, the only one there to
  // be stopped.
  return run_.ContinueToEnd();
}

PausedRun::PausedRun(NorkelCall call, const std::vector<std::string>& injections)
    : TracedRun(std::move(call), "fsync", [&injections] {
        std::vector<std::string> all = {"fsync:signal=SIGSTOP:when=1"};
        all.insert(all.end(), injections.begin(), injections.end());
        return all;
      }()) {}

bool PausedRun::WaitUntilPaused() const {
  return WaitForStops(1);
}

bool PausedRun::PausedAtTheTempFlush() const {
  const std::string log = Log();
  std::size_t flush = log.find("fsync(");
  return flush != std::string::npos && log.find("/NORKEL.TM!>) = 0", flush) < log.find(kStopped);
}

StoppedInPayload::StoppedInPayload(NorkelCall call, const std::string& payload, int block)
    : TracedRun(std::move(call), "read", {"read:signal=SIGSTOP:when=" + std::to_string(block)},
                {std::filesystem::canonical(payload).string()}),
      payload_(std::filesystem::canonical(payload).string()) {}

int StoppedInPayload::PayloadReads() const {
  // strace -y writes the descriptor's path after its number: "read(5</.../BIG.DAT>, ".
  return CountCalls(Log(), {"read"}, {"<" + payload_ + ">"});
}
