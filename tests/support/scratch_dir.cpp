#include "support/scratch_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in this buffer, so pattern then
  // holds the real path.
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/norkel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + pattern);
  path_ = pattern;
  if (chmod(path_.c_str(), 0700) != 0) throw std::runtime_error("cannot open up " + path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Give back write permission first so read-only entries are removed too.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // This precedes the increment that steps into the entry, so even a directory of mode 000 can
    // be entered. Links are skipped because fs::permissions would change their targets.
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  WriteWholeFile(Join(name), bytes);
}
std::string ScratchDir::Read(const std::string& name) const {
  return ReadWholeFile(Join(name));
}
bool ScratchDir::Exists(const std::string& name) const {
  std::error_code ec;
  // A dangling symlink counts as existing, since the link is not followed.
  return fs::exists(fs::symlink_status(Join(name), ec));
}
void ScratchDir::MakeDir(const std::string& name, mode_t mode) const {
  MakeDirectory(Join(name), mode);
}
std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets failbit on s, yet str() still returns an empty string.
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  // O_EXCL tells whether the file is new: only then is its mode set, while an existing file is
  // truncated and keeps its own.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool made = fd >= 0;
  if (!made && errno == EEXIST) fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  bool whole = !made || fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; whole && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    whole = n > 0;
    if (whole) done += static_cast<std::size_t>(n);
  }
  // close comes first in the condition, so the descriptor is released even after a failed write.
  if (close(fd) != 0 || !whole) throw std::runtime_error("cannot write " + path);
}

void MakeDirectory(const std::string& path, mode_t mode) {
  fs::path made = fs::path(path).lexically_normal();
  if (!made.has_filename()) made = made.parent_path();  // "sub/" is "sub"
  const fs::path parent = made.parent_path();
  std::error_code ec;
  // For r/a/b with only r present, this makes r/a before mkdir adds b. A target that already
  // exists throws.
  if (!parent.empty() && !fs::exists(parent, ec)) MakeDirectory(parent.string(), mode);
  if (mkdir(made.c_str(), mode) != 0 || chmod(made.c_str(), mode) != 0)
    throw std::runtime_error("cannot make the directory " + path);
}

std::vector<std::string> InDirectoryOrder(const ScratchDir& dir,
                                          const std::set<std::string>& names) {
  return InDirectoryOrder(dir.path(), names);
}

std::vector<std::string> InDirectoryOrder(const std::string& dir,
                                          const std::set<std::string>& names) {
  std::vector<std::string> order;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) throw std::runtime_error("cannot list " + dir);
  while (dirent* e = readdir(d)) {
    if (names.count(e->d_name) != 0) order.push_back(e->d_name);
  }
  closedir(d);
  return order;
}

mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // For "Umask:", a tab and 0022, stoul skips the tab and reads the rest as octal, giving 18.
    if (line.compare(0, 6, "Umask:") == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  throw std::runtime_error("no Umask line in /proc/self/status");
}

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

void MakeSocket(const std::string& path) {
  // A socket's address holds about a hundred bytes: the directory is named
  // through a descriptor of it.
  const std::string::size_type slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  const int dir = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string named = "/proc/self/fd/" + std::to_string(dir) + "/" + path.substr(slash + 1);
  const bool fits = named.size() < sizeof address.sun_path;
  if (fits) std::memcpy(address.sun_path, named.c_str(), named.size() + 1);
  const bool bound = dir >= 0 && sock >= 0 && fits &&
                     bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (sock >= 0) close(sock);
  if (dir >= 0) close(dir);
  if (!bound) throw std::runtime_error("cannot bind a socket at " + path);
}
