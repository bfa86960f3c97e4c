#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "support/poll.h"

StartedTerminalRun::StartedTerminalRun(const NorkelCall& call, TerminalModes modes) {
  const std::string outPath = capture_.Join("out"), errPath = capture_.Join("err");
  const PreparedCall prepared(call);
  struct termios settings = {};
  cfmakeraw(&settings);
  if (modes.keys) {
    settings.c_lflag |= ISIG | NOFLSH;
    settings.c_cc[VINTR] = 0x03;
  }
  if (modes.echo) settings.c_lflag |= ECHO;
  if (modes.echoControls) settings.c_lflag |= ECHOCTL;
  pid_ = forkpty(&master_, nullptr, &settings, nullptr);
  if (pid_ < 0) throw std::runtime_error("cannot start a run on a terminal");
  if (pid_ == 0) {
    if (chdir(call.dir.c_str()) != 0) _exit(120);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd : {out, err}) {
      if (fd > 2) close(fd);
    }
    prepared.Exec();
  }
}

StartedTerminalRun::~StartedTerminalRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    WaitStatus(pid_);
  }
  if (master_ >= 0) close(master_);
}

void StartedTerminalRun::Type(const std::string& keys) const {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type on the terminal");
}

void StartedTerminalRun::Signal(int sig) const {
  kill(pid_, sig);
}

bool StartedTerminalRun::Ended() const {
  return ProcessEnded(pid_);
}

bool StartedTerminalRun::ReadScreen(std::string& screen, int waitMs) const {
  char buf[4096];
  for (;;) {
    struct pollfd ready = {.fd = master_, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, waitMs) <= 0) return false;
    // The terminal's end reads EIO once the run has closed its side.
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return true;
    screen.append(buf, static_cast<std::size_t>(n));
    waitMs = 0;
  }
}

TerminalRun StartedTerminalRun::Collect(std::string screen) {
  TerminalRun run;
  run.screen = std::move(screen);
  run.status = WaitStatus(pid_);
  pid_ = -1;
  run.out = capture_.Read("out");
  run.err = capture_.Read("err");
  return run;
}

TerminalRun StartedTerminalRun::Finish() {
  std::string screen;
  while (!ReadScreen(screen, -1)) {
  }
  return Collect(std::move(screen));
}

TerminalRun StartedTerminalRun::ContinueToEnd() {
  std::string screen;
  // The run leads a session of its own: its group holds strace and the program.
  const bool ended = PollUntil([&] {
    kill(-pid_, SIGCONT);
    return ReadScreen(screen, 100);
  });
  if (!ended) kill(-pid_, SIGKILL);
  while (!ReadScreen(screen, -1)) {
  }
  return Collect(std::move(screen));
}

TerminalRun RunOnTerminal(const NorkelCall& call) {
  return StartedTerminalRun(call).Finish();
}
