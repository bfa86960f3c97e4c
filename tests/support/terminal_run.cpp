#include "support/terminal_run.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

TerminalRun RunNorkelOnTerminal(const std::string& dir, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment,
                                const std::vector<std::string>& argvPrefix) {
  ScratchDir capture;
  const std::string outPath = capture.Join("out"), errPath = capture.Join("err");
  // The terminal passes the bytes on as written: no CR put before each LF.
  struct termios modes = {};
  cfmakeraw(&modes);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &modes, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& entry : environment) {
      const std::size_t equals = entry.find('=');
      if (equals == std::string::npos) {
        unsetenv(entry.c_str());
      } else {
        setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
      }
    }
    ExecNorkelWithArgs(argvPrefix, args);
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
