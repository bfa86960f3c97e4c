// Test support: the one place where the child of a run is set up and the
// program started. A call says what a caller hands the program; the child
// arranges it just before the exec, and nothing of it is ever set in the
// test process, so that a run is the same whatever started the tests (a
// shell's umask, a background job's ignored SIGINT and SIGQUIT).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// What the child arranges before the exec.
struct ChildSetup {
  mode_t umask = 022;
  // Of SIGINT, SIGHUP, SIGQUIT and SIGTERM, those ignored (as nohup leaves
  // them); the others are at their default action, as from a terminal.
  std::vector<int> ignoredSignals{};
  std::vector<int> closedDescriptors{};  // of 0, 1 and 2
  // Standard output a pipe whose reading end is closed, as for
  // "norkel | (exec 0<&-; ...)": every write to it fails with EPIPE.
  bool outputReaderGone = false;
};

// One run of the program. All but dir may be left as they are: every member
// has an initializer, so that a call names only what it sets
// ({.dir = ..., .args = ...}) and no compiler finds one missing.
struct NorkelCall {
  std::string dir{};                   // where it starts
  std::vector<std::string> args{};     // after the program's name
  std::vector<std::string> wrapper{};  // command words in front (strace, prlimit, ...)
  // Spelt out: GCC 12 at -O3 takes "setup{}" for a member left uninitialised.
  ChildSetup setup = ChildSetup();
  // The program's environment: "NAME=VALUE" sets, a bare "NAME" removes. In
  // a cross build they reach the program through the emulator's -E and -U,
  // since the emulator's own environment is not the program's.
  std::vector<std::string> environment{};
  std::optional<unsigned> user{};  // the uid and gid to run as (root only; users.h)
};

// A call's command words and environment, made before the fork: the child
// only sets itself up and execs.
class PreparedCall {
 public:
  explicit PreparedCall(const NorkelCall& call);
  PreparedCall(const PreparedCall&) = delete;
  PreparedCall& operator=(const PreparedCall&) = delete;

  // In the child, once its standard descriptors are in place.
  [[noreturn]] void Exec() const;

 private:
  ChildSetup setup_;
  std::vector<std::string> words_, environment_;
  std::vector<char*> argv_, envp_;
};
