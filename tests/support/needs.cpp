#include "support/needs.h"

#include <stdlib.h>
#include <unistd.h>

#include <iostream>

namespace {

// Whether the shell finds and runs the command.
bool Runs(const char* command) {
  // The shell exits with 127 for a command it cannot find, so that counts as not there too.
  return system((std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

bool SkipRow(const std::string& row, const std::string& missing) {
  if (missing.empty()) return false;
  std::cout << "skipped row '" << row << "': " << missing << "\n";
  return true;
}

std::string StraceMissing() {
  static const bool there = Runs("strace -V");
  return there ? "" : "strace is not installed: the test needs it to inject faults or watch calls";
}

std::string SetprivMissing() {
  static const bool there = Runs("setpriv --version");
  return there ? "" : "setpriv (util-linux) is not installed: it runs norkel as another user";
}

std::string FlockMissing() {
  static const bool there = Runs("flock --version");
  return there ? "" : "flock (util-linux) is not installed: it holds a lock as another user";
}

std::string PythonMissing() {
  static const bool there = Runs("python3 -c ''");
  return there ? "" : "python3 is not installed: its zlib gives the CRCs to compare with";
}

std::string RootMissing(const std::string& forWhat) {
  return geteuid() == 0 ? "" : "root is needed " + forWhat;
}
