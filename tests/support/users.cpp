#include "support/users.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "support/needs.h"

namespace fs = std::filesystem;

namespace {

// Whether uid and gid id, with no other groups, may use path as mode asks
// (access's R_OK, X_OK), every folder on the way included.
bool ReachableAs(unsigned id, const std::string& path, int mode) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(2);
    _exit(access(path.c_str(), mode) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A copy of the program that anyone may read and run, made at the first ask.
const std::string& ProgramCopy() {
  static std::unique_ptr<ScratchDir> place;
  static std::string copy;
  if (place == nullptr) {
    place = std::make_unique<ScratchDir>();
    copy = place->Join("norkel");
    std::error_code ec;
    if (chmod(place->path().c_str(), 0755) != 0 || !fs::copy_file(NORKEL_BINARY, copy, ec) ||
        chmod(copy.c_str(), 0755) != 0)
      copy.clear();
  }
  return copy;
}

std::string Missing(unsigned id) {
  const std::string who = "uid " + std::to_string(id);
  if (geteuid() != 0) return "root is needed to run norkel as " + who;
  if (std::string setpriv = SetprivMissing(); !setpriv.empty()) return setpriv;
  // A test hands the user the scratch directories it is to use; the folders
  // on their way must let it through.
  ScratchDir probe;
  if (chmod(probe.path().c_str(), 0711) != 0 || !ReachableAs(id, probe.path(), X_OK))
    return who + " cannot enter the scratch directories (" + probe.path() +
           "): set TMPDIR to a folder that user may enter";
  if (ProgramFor(id).empty())
    return who + " can reach no copy of the program (" + NORKEL_BINARY + ")";
  return "";
}

}  // namespace

std::string UserMissing(unsigned id) {
  static std::map<unsigned, std::string> answers;
  auto known = answers.find(id);
  if (known == answers.end()) known = answers.emplace(id, Missing(id)).first;
  return known->second;
}

std::string ProgramFor(unsigned id) {
  static std::map<unsigned, std::string> programs;
  auto known = programs.find(id);
  if (known != programs.end()) return known->second;
  std::string program = NORKEL_BINARY;
  if (!ReachableAs(id, program, R_OK | X_OK)) {
    program = ProgramCopy();
    if (!program.empty() && !ReachableAs(id, program, R_OK | X_OK)) program.clear();
  }
  return programs.emplace(id, program).first->second;
}

std::optional<unsigned> OrdinaryUser() {
  if (geteuid() != 0) return std::nullopt;
  return kNobody;
}

std::string OrdinaryUserMissing() {
  return geteuid() == 0 ? UserMissing(kNobody) : "";
}

void OrdinaryUserMayWrite(const ScratchDir& dir) {
  if (geteuid() != 0) return;
  if (lchown(dir.path().c_str(), kNobody, kNobody) != 0)
    throw std::runtime_error("cannot hand over " + dir.path());
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (lchown(e.path().c_str(), kNobody, kNobody) != 0)
      throw std::runtime_error("cannot hand over " + e.path().string());
  }
}
