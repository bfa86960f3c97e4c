#include "support/terminal_run.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TerminalRun RunOnTerminal(const NorkelCall& call) {
  ScratchDir capture;
  const std::string outPath = capture.Join("out"), errPath = capture.Join("err");
  const PreparedCall prepared(call);
  // The terminal passes the bytes on as written: no CR put before each LF.
  struct termios modes = {};
  cfmakeraw(&modes);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &modes, nullptr);
  if (pid == 0) {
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
  TerminalRun run;
  if (pid < 0) return run;
  char buf[4096];
  for (;;) {
    // The terminal's end reads EIO once the run has closed its side.
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    run.screen.append(buf, static_cast<std::size_t>(n));
  }
  run.status = WaitStatus(pid);
  close(master);
  run.out = capture.Read("out");
  run.err = capture.Read("err");
  return run;
}
