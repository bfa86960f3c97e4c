#include "support/child_exec.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "support/users.h"

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGHUP, SIGQUIT, SIGTERM};

// The pointers aim into the strings of words, which must not grow or change afterwards; exec needs
// the closing null.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

// The entry as it changes an environment: its name and '=', or the bare name.
std::string Key(const std::string& entry) {
  const std::size_t equals = entry.find('=');
  return equals == std::string::npos ? entry + "=" : entry.substr(0, equals + 1);
}

}  // namespace

PreparedCall::PreparedCall(const NorkelCall& call) : setup_(call.setup) {
  words_ = call.wrapper;
  if (call.user) {
    const std::string id = std::to_string(*call.user);
    words_.insert(words_.end(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
  }
  std::istringstream runner(NORKEL_RUNNER);
  std::vector<std::string> emulator{std::istream_iterator<std::string>(runner), {}};
  words_.insert(words_.end(), emulator.begin(), emulator.end());
  for (char** e = environ; *e != nullptr; ++e) environment_.push_back(*e);
  for (const std::string& entry : call.environment) {
    const bool sets = entry.find('=') != std::string::npos;
    if (!emulator.empty()) {
      words_.insert(words_.end(), {sets ? "-E" : "-U", entry});
      continue;
    }
    // Matching through the '=' spares longer names: removing HOME drops HOME=/root but leaves
    // HOMEDIR=/x. A name being set loses its old entry first, so it never stands twice.
    const std::string key = Key(entry);
    std::erase_if(environment_,
                  [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; });
    if (sets) environment_.push_back(entry);
  }
  words_.push_back(call.user ? ProgramFor(*call.user) : NORKEL_BINARY);
  words_.insert(words_.end(), call.args.begin(), call.args.end());
  argv_ = Pointers(words_);
  envp_ = Pointers(environment_);
}

void PreparedCall::Exec() const {
  umask(setup_.umask);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : kInterruptSignals) {
    struct sigaction action = {};
    const bool ignored = std::find(setup_.ignoredSignals.begin(), setup_.ignoredSignals.end(), s) !=
                         setup_.ignoredSignals.end();
    action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
  for (int fd : setup_.closedDescriptors) close(fd);
  int ends[2];
  if (setup_.outputReaderGone && pipe(ends) == 0) {
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
  }
  execvpe(argv_[0], argv_.data(), envp_.data());
  _exit(121);
}
