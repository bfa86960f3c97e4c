#include "io/io_result.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

struct Ended {
  int status;
  std::string out;
};

// Runs body in a child process with standard output captured.
template <typename Body>
Ended InChild(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    body();
    // Reached only if body returns, so status 99 shows that the call under test did not end the
    // process.
    _exit(99);
  }
  // The parent must drop its own write end, or the read loop below would never see the end of the
  // pipe.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Each named place has its fixed location, whatever the code.
TEST(IoResult, FatalReportFormat) {
  struct Case {
    DosError code;
    StopPlace place;
    const char* report;
  } cases[] = {{203, StopPlace::kTicNameTable, "Error 203 at 0101:0001.\r\n"},
               {203, StopPlace::kDirectoryTable, "Error 203 at 0101:0002.\r\n"},
               {5, StopPlace::kEnterDirectory, "Error 005 at 0101:0003.\r\n"}};
  for (const Case& c : cases) {
    Ended e = InChild([&] {
      RunState run;
      FatalStop(run, c.code, c.place);
    });
    EXPECT_EQ(e.status, StatusOf(c.code));
    EXPECT_EQ(e.out, c.report);
  }
}

TEST(IoResult, TheFirstFailureOfTheRunIsKept) {
  RunState run;
  EXPECT_EQ(run.failure, kDosNoError);
  NoteRunFailure(run, DosError{5});
  NoteRunFailure(run, DosError{162});
  EXPECT_EQ(run.failure, DosError{5});
}

TEST(IoResult, EndRunWritesNothingToStandardOutput) {
  Ended e = InChild([] {
    RunState run;
    EndRun(run, 0);
  });
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
}

}  // namespace
