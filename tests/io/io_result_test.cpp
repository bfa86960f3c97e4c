/*
 * Checks how a pending I/O code is kept and taken, and how a run ends on a fatal one. The stopping
 * functions end their process, so those tests run them through InChild, which forks and hands back
 * the exit status and standard output. The codes are set and taken within one process, so a
 * child's code never reaches the next test.
 */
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

TEST(IoResult, TakeClearsAndSucceedingOperationsDoNot) {
  SetIoResult(5);
  SetIoResult(0);  // a success leaves the code
  SetIoResult(2);  // a failure replaces it
  EXPECT_EQ(TakeIoResult(), 2);
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST(IoResult, CheckIoReturnsWhenNothingIsPending) {
  CheckIo();
  SUCCEED();
}

TEST(IoResult, FatalReportFormat) {
  struct Case {
    std::uint16_t code;
    CodeLocation where;
    const char* report;
  } cases[] = {{2, {0x0201, 0x0045}, "Error 002 at 0201:0045.\r\n"},
               {101, {0xABCD, 0x00FF}, "Error 101 at ABCD:00FF.\r\n"},
               {203, {0x0301, 0x1234}, "Error 203 at 0301:1234.\r\n"}};
  for (const Case& c : cases) {
    Ended e = InChild([&] { FatalStop(c.code, c.where); });
    EXPECT_EQ(e.status, c.code);
    EXPECT_EQ(e.out, c.report);
  }
}

TEST(IoResult, CheckIoStopsWithTheCodeAndItsLocation) {
  Ended e = InChild([] {
    SetIoResult(5);
    CheckIo("/somewhere/src/tic/process_tic_file.cpp", 0x3A);
  });
  EXPECT_EQ(e.status, 5);
  EXPECT_EQ(e.out, "Error 005 at 0201:003A.\r\n");
}

TEST(IoResult, EndRunWritesNothingToStandardOutput) {
  Ended e = InChild([] { EndRun(0); });
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
}

}  // namespace
