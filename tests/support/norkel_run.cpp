#include "support/norkel_run.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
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
    "NORKEL v" NORKEL_VERSION " - Rebuilds every TIC file in current dir with correct CRC values.";

const std::string kClosingLines = "\n\r\r\n";
const std::string kSquare = "\u25A0";

std::string FoundText(const std::string& ticName) {
  return "Found: " + ticName + std::string(ticName.size() < 12 ? 12 - ticName.size() : 0, ' ');
}

std::string Wrapped(const std::string& text) {
  std::string out;
  int column = 1;
  for (char c : text) {
    out += c;
    if (c == '\r') {
      column = 1;
    } else if (c != '\n' && (static_cast<unsigned char>(c) & 0xC0) != 0x80 && column++ == 80) {
      out += "\r\n";
      column = 1;
    }
  }
  return out;
}

std::string StatusLine(const std::string& ticName) {
  return std::string(79, ' ') + "\r" + FoundText(ticName);
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/norkel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + pattern);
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

namespace {

// The command words: the prefix, a cross build's emulator, the program, its
// arguments.
std::vector<std::string> CommandWords(const std::vector<std::string>& argvPrefix,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> words = argvPrefix;
  std::istringstream runner(NORKEL_RUNNER);
  for (std::string word; runner >> word;) words.push_back(word);
  words.push_back(NORKEL_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

// In the child: a new session in dir, no standard input, standard output and
// error to the capture files, which the program then holds through 1 and 2 only.
void EnterRun(const std::string& dir, const std::string& outPath, const std::string& errPath) {
  setsid();
  if (chdir(dir.c_str()) != 0) _exit(120);
  int in = open("/dev/null", O_RDONLY);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd : {in, out, err}) {
    if (fd > 2) close(fd);
  }
}

RunResult Captured(pid_t pid, const ScratchDir& capture) {
  RunResult r;
  r.status = WaitStatus(pid);
  r.out = capture.Read("out");
  r.err = capture.Read("err");
  return r;
}

}  // namespace

void ExecNorkelWithArgs(const std::vector<std::string>& argvPrefix,
                        const std::vector<std::string>& args) {
  std::vector<std::string> words = CommandWords(argvPrefix, args);
  std::vector<char*> argv = Pointers(words);
  execvp(argv[0], argv.data());
  _exit(121);
}

void ExecNorkel(const std::vector<std::string>& argvPrefix) {
  ExecNorkelWithArgs(argvPrefix, {});
}

pid_t StartNorkelWithArgs(const std::string& dir, const std::string& outPath,
                          const std::string& errPath, const std::vector<std::string>& args,
                          const std::vector<std::string>& argvPrefix) {
  pid_t pid = fork();
  if (pid == 0) {
    EnterRun(dir, outPath, errPath);
    ExecNorkelWithArgs(argvPrefix, args);
  }
  return pid;
}

pid_t StartNorkel(const std::string& dir, const std::string& outPath, const std::string& errPath,
                  const std::vector<std::string>& argvPrefix) {
  return StartNorkelWithArgs(dir, outPath, errPath, {}, argvPrefix);
}

int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

RunResult RunNorkelWithArgs(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& argvPrefix) {
  ScratchDir capture;
  return Captured(
      StartNorkelWithArgs(dir, capture.Join("out"), capture.Join("err"), args, argvPrefix),
      capture);
}

RunResult RunNorkel(const std::string& dir) {
  return RunNorkelWithArgs(dir, {});
}

bool HaveStrace() {
  return system("strace -V >/dev/null 2>&1") == 0;
}

RunResult RunUnderStrace(const std::string& dir, const std::vector<std::string>& straceArgs) {
  std::vector<std::string> prefix = {"strace", "-f", "-o", "/dev/null"};
  prefix.insert(prefix.end(), straceArgs.begin(), straceArgs.end());
  RunResult r = RunNorkelWithArgs(dir, {}, prefix);
  while (r.err.compare(0, 8, "strace: ") == 0) r.err.erase(0, r.err.find('\n') + 1);
  return r;
}

int CountCalls(const std::string& log, const std::vector<std::string>& calls,
               const std::vector<std::string>& holding) {
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    // "PID name(" begins a call's line.
    std::size_t open = line.find('(');
    std::size_t space = line.rfind(' ', open);
    if (open == std::string::npos || space == std::string::npos) continue;
    const std::string name = line.substr(space + 1, open - space - 1);
    if (std::find(calls.begin(), calls.end(), name) == calls.end()) continue;
    if (std::all_of(holding.begin(), holding.end(), [&line](const std::string& text) {
          return line.find(text) != std::string::npos;
        }))
      ++count;
  }
  return count;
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

namespace {

std::vector<std::string> SetprivWords(unsigned id) {
  const std::string n = std::to_string(id);
  return {"setpriv", "--reuid=" + n, "--regid=" + n, "--clear-groups"};
}

constexpr unsigned kOrdinaryId = 65534;

}  // namespace

RunResult RunNorkelAsUser(const std::string& dir, unsigned id,
                          const std::vector<std::string>& args) {
  return RunNorkelWithArgs(dir, args, SetprivWords(id));
}

bool HaveSetpriv() {
  return system("setpriv --version >/dev/null 2>&1") == 0;
}

std::string OrdinaryUserMissing() {
  if (geteuid() != 0 || HaveSetpriv()) return "";
  return "setpriv (util-linux) is needed to run norkel as an ordinary user";
}

std::vector<std::string> OrdinaryUserPrefix() {
  if (geteuid() != 0) return {};
  return SetprivWords(kOrdinaryId);
}

void OrdinaryUserMayWrite(const ScratchDir& dir) {
  if (geteuid() != 0) return;
  if (lchown(dir.path().c_str(), kOrdinaryId, kOrdinaryId) != 0)
    throw std::runtime_error("cannot hand over " + dir.path());
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (lchown(e.path().c_str(), kOrdinaryId, kOrdinaryId) != 0)
      throw std::runtime_error("cannot hand over " + e.path().string());
  }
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

pid_t StartNorkelSetUp(const std::string& dir, const std::string& outPath,
                       const std::string& errPath, const ChildSetup& setup) {
  std::vector<std::string> words = CommandWords({}, {});
  const bool emulated = words.size() > 1;
  words.pop_back();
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
  words.insert(words.end(), setup.args.begin(), setup.args.end());
  // Everything the child needs is made before the fork.
  std::vector<char*> argv = Pointers(words), envp = Pointers(environment);
  pid_t pid = fork();
  if (pid == 0) {
    EnterRun(dir, outPath, errPath);
    for (int fd : setup.closedDescriptors) close(fd);
    for (int s : setup.ignoredSignals) signal(s, SIG_IGN);
    for (int s : setup.defaultSignals) signal(s, SIG_DFL);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(121);
  }
  return pid;
}

RunResult RunNorkelSetUp(const std::string& dir, const ChildSetup& setup) {
  ScratchDir capture;
  return Captured(StartNorkelSetUp(dir, capture.Join("out"), capture.Join("err"), setup), capture);
}

// "Error ccc at ffff:llll." CR LF, with the code given.
bool IsFatalReport(const std::string& out, int code) {
  char head[16];
  snprintf(head, sizeof head, "Error %03d at ", code);
  if (out.size() != 25 || out.compare(0, 13, head) != 0 || out.compare(22, 3, ".\r\n") != 0)
    return false;
  for (std::size_t i : {13, 14, 15, 16, 18, 19, 20, 21}) {
    if (!isxdigit(static_cast<unsigned char>(out[i])) ||
        islower(static_cast<unsigned char>(out[i])))
      return false;
  }
  return out[17] == ':';
}

std::vector<std::string> InDirectoryOrder(const ScratchDir& dir,
                                          const std::set<std::string>& names) {
  return InDirectoryOrder(dir.path(), names);
}

std::vector<std::string> InDirectoryOrder(const std::string& dir,
                                          const std::set<std::string>& names) {
  std::vector<std::string> order;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    if (names.count(e->d_name) != 0) order.push_back(e->d_name);
  }
  closedir(d);
  return order;
}

void MakeSlowRun(const std::string& dir) {
  const std::string big = dir + "/BIG.DAT";
  WriteWholeFile(big, "");
  if (truncate(big.c_str(), 1LL << 30) != 0) throw std::runtime_error("cannot grow " + big);
  for (int i = 0; i < 20; ++i)
    WriteWholeFile(dir + "/S" + std::to_string(i) + ".TIC", "FILE BIG.DAT\r\n");
}

bool WaitForOpenFile(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const fs::path wanted = fs::weakly_canonical(path);
  for (int i = 0; i < 10000; ++i) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      std::error_code linkError;
      if (fs::read_symlink(it->path(), linkError) == wanted) return true;
    }
    usleep(1000);
  }
  return false;
}
