#include "support/norkel_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

const std::string kBannerTitle =
    "NORKEL v1.0 - Rebuilds every TIC file in current dir with correct CRC values.";

const std::string kClosingLines = "\n\r\r\n";
const std::string kSquare = "\u25A0";

std::string FoundText(const std::string& ticName) {
  return "Found: " + ticName + std::string(12 - ticName.size(), ' ');
}

std::string StatusLine(const std::string& ticName) {
  return std::string(79, ' ') + "\r" + FoundText(ticName);
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/norkel-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Give back write permission first so read-only entries are removed too.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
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
  return fs::exists(fs::symlink_status(Join(name), ec));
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
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

void ExecNorkel(const std::vector<std::string>& argvPrefix) {
  std::vector<std::string> args = argvPrefix;
  // A cross build's program runs under the emulator the build names.
  std::istringstream runner(NORKEL_RUNNER);
  for (std::string word; runner >> word;) args.push_back(word);
  args.push_back(NORKEL_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(121);
}

pid_t StartNorkel(const std::string& dir, const std::string& outPath, const std::string& errPath,
                  const std::vector<std::string>& argvPrefix) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(120);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ExecNorkel(argvPrefix);
  }
  return pid;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

namespace {

// Runs norkel behind the given command words, standard output and error captured.
RunResult RunBehind(const std::string& dir, const std::vector<std::string>& prefix) {
  ScratchDir capture;
  pid_t pid = StartNorkel(dir, capture.Join("out"), capture.Join("err"), prefix);
  RunResult r;
  r.status = WaitStatus(pid);
  r.out = capture.Read("out");
  r.err = capture.Read("err");
  return r;
}

}  // namespace

RunResult RunNorkel(const std::string& dir) {
  return RunBehind(dir, {});
}

bool HaveStrace() {
  return system("strace -V >/dev/null 2>&1") == 0;
}

RunResult RunUnderStrace(const std::string& dir, const std::vector<std::string>& straceArgs) {
  std::vector<std::string> prefix = {"strace", "-f", "-o", "/dev/null"};
  prefix.insert(prefix.end(), straceArgs.begin(), straceArgs.end());
  RunResult r = RunBehind(dir, prefix);
  while (r.err.compare(0, 8, "strace: ") == 0) r.err.erase(0, r.err.find('\n') + 1);
  return r;
}

std::string ConsoleAfterBanner(const std::string& err) {
  const std::string head = "\n\r" + kBannerTitle + "\r\n";
  if (err.compare(0, head.size(), head) != 0) return "<banner missing>" + err;
  std::size_t noticeEnd = err.find("\n\r\r\n", head.size());
  if (noticeEnd == std::string::npos) return "<notice missing>" + err;
  return err.substr(noticeEnd + 4);
}

std::string PythonCrcHex(const std::string& path) {
  std::string cmd =
      "python3 -c 'import sys,zlib; print(\"%X\" % zlib.crc32(open(sys.argv[1],\"rb\").read()))' "
      "'" +
      path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "<python3 missing>";
  char buf[64] = {};
  std::string out = fgets(buf, sizeof buf, p) ? buf : "";
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void ExecNorkelWithArgs(const std::vector<std::string>& argvPrefix,
                        const std::vector<std::string>& args) {
  std::vector<std::string> words = argvPrefix;
  std::istringstream runner(NORKEL_RUNNER);
  for (std::string word; runner >> word;) words.push_back(word);
  words.push_back(NORKEL_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(121);
}

RunResult RunNorkelWithArgs(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& argvPrefix) {
  ScratchDir capture;
  const std::string outPath = capture.Join("out"), errPath = capture.Join("err");
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(120);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ExecNorkelWithArgs(argvPrefix, args);
  }
  RunResult r;
  r.status = WaitStatus(pid);
  r.out = capture.Read("out");
  r.err = capture.Read("err");
  return r;
}

RunResult RunNorkelAsUser(const std::string& dir, unsigned id,
                          const std::vector<std::string>& args) {
  const std::string n = std::to_string(id);
  return RunNorkelWithArgs(dir, args,
                           {"setpriv", "--reuid=" + n, "--regid=" + n, "--clear-groups"});
}

bool HaveSetpriv() {
  return system("setpriv --version >/dev/null 2>&1") == 0;
}

std::vector<std::string> PythonCrcHexes(const std::vector<std::string>& paths) {
  std::string cmd =
      "python3 -c 'import sys,zlib\nfor p in sys.argv[1:]: "
      "print(\"%X\" % zlib.crc32(open(p,\"rb\").read()))'";
  for (const std::string& p : paths) cmd += " '" + p + "'";
  std::vector<std::string> hexes;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return hexes;
  char buf[64] = {};
  while (fgets(buf, sizeof buf, p) != nullptr) {
    std::string line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    hexes.push_back(line);
  }
  pclose(p);
  return hexes;
}

pid_t StartNorkelWithArgs(const std::string& dir, const std::string& outPath,
                          const std::string& errPath, const std::vector<std::string>& args,
                          const std::vector<std::string>& argvPrefix) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(120);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ExecNorkelWithArgs(argvPrefix, args);
  }
  return pid;
}

#include <signal.h>

pid_t StartNorkelSetUp(const std::string& dir, const std::string& outPath,
                       const std::string& errPath, const ChildSetup& setup) {
  std::vector<std::string> words;
  std::istringstream runner(NORKEL_RUNNER);
  for (std::string word; runner >> word;) words.push_back(word);
  const bool emulated = !words.empty();
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  for (const std::string& entry : setup.programEnvironment) {
    if (emulated) {
      words.push_back("-E");
      words.push_back(entry);
      continue;
    }
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment,
                  [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    environment.push_back(entry);
  }
  words.push_back(NORKEL_BINARY);
  // Everything the child needs is made before the fork.
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(120);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The program is to hold the capture files through 1 and 2 only.
    for (int fd : {in, out, err})
      if (fd > 2) close(fd);
    for (int fd : setup.closedDescriptors) close(fd);
    for (int s : setup.ignoredSignals) signal(s, SIG_IGN);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(121);
  }
  return pid;
}

RunResult RunNorkelSetUp(const std::string& dir, const ChildSetup& setup) {
  ScratchDir capture;
  pid_t pid = StartNorkelSetUp(dir, capture.Join("out"), capture.Join("err"), setup);
  RunResult r;
  r.status = WaitStatus(pid);
  r.out = capture.Read("out");
  r.err = capture.Read("err");
  return r;
}
