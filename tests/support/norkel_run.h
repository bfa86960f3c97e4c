// Test support: scratch directories and runs of the built norkel binary the
// way a user's script runs it: in a new session (no controlling terminal), no
// standard input, standard output and standard error captured.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Names in the directory, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error: the console when there is no terminal
};

RunResult RunNorkel(const std::string& dir);

// Runs norkel under strace with the given options (for instance a fault to
// inject: "-e", "inject=read:error=EIO"); strace's own notes are cut out.
RunResult RunUnderStrace(const std::string& dir, const std::vector<std::string>& straceArgs);
bool HaveStrace();

// The lines of an strace log (strace -o) that are calls of one of the given
// kinds and hold every one of the given texts (a quoted name, a flag, ...).
int CountCalls(const std::string& log, const std::vector<std::string>& calls,
               const std::vector<std::string>& holding = {});

// Starts norkel in dir in a new session; standard output and error go to the
// given files. Returns the child's pid.
pid_t StartNorkel(const std::string& dir, const std::string& outPath, const std::string& errPath,
                  const std::vector<std::string>& argvPrefix = {});

// Replaces this (child) process by norkel, behind the given command words.
[[noreturn]] void ExecNorkel(const std::vector<std::string>& argvPrefix = {});

// As ExecNorkel, with args after the program's name.
[[noreturn]] void ExecNorkelWithArgs(const std::vector<std::string>& argvPrefix,
                                     const std::vector<std::string>& args);

// Runs norkel in dir as RunNorkel does, with args after the program's name and
// the given command words before it.
RunResult RunNorkelWithArgs(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& argvPrefix = {});

// The same run as the user and group id (as root, through setpriv, with no
// supplementary groups).
RunResult RunNorkelAsUser(const std::string& dir, unsigned id,
                          const std::vector<std::string>& args);
bool HaveSetpriv();

// An ordinary user, for runs that need one (a file of mode 000 is unreadable
// only to such a user): as root, uid and gid 65534 through setpriv; otherwise
// the user the tests run as. Why no such user can be had, or "" when one can.
std::string OrdinaryUserMissing();
// The command words that make a run that user's (none when it is ours).
std::vector<std::string> OrdinaryUserPrefix();
// Hands dir and everything in it to that user (as root; else nothing to do).
void OrdinaryUserMayWrite(const ScratchDir& dir);

// Waits for pid and returns its exit status, or 128 + signal number.
int WaitStatus(pid_t pid);

// The console bytes of a run without a terminal, up to the end of the banner
// (the notice line's text is ours to word, so tests cut it out).
std::string ConsoleAfterBanner(const std::string& err);

extern const std::string kBannerTitle;

// What the console shows for a TIC file's status ("Found: " and the name
// padded to 12), and for its whole status line written from column 1; the
// run's closing lines; the byte 0xFE that begins the program's messages.
std::string FoundText(const std::string& ticName);
std::string StatusLine(const std::string& ticName);
extern const std::string kClosingLines;

// Console text as an 80-column console shows it: a glyph written in column 80
// is followed by a wrap to the next line. UTF-8 glyphs count as one column.
std::string Wrapped(const std::string& text);
extern const std::string kSquare;

// CRC-32 as computed by python3's zlib, an implementation independent of ours.
std::string PythonCrcHex(const std::string& path);

// As PythonCrcHex for many files, in one python3 start.
std::vector<std::string> PythonCrcHexes(const std::vector<std::string>& paths);

// As StartNorkel, with args after the program's name.
pid_t StartNorkelWithArgs(const std::string& dir, const std::string& outPath,
                          const std::string& errPath, const std::vector<std::string>& args,
                          const std::vector<std::string>& argvPrefix = {});

// What a caller may hand the program, arranged in the child before the exec:
// standard descriptors closed, signals ignored (as nohup does), and entries
// for the program's own environment (in a cross build they reach the program
// through the emulator's -E, since the emulator's environment is not its own).
struct ChildSetup {
  std::vector<int> closedDescriptors;           // of 0, 1 and 2
  std::vector<int> ignoredSignals;              // set to SIG_IGN
  std::vector<int> defaultSignals;              // set to SIG_DFL, as from a terminal
  std::vector<std::string> programEnvironment;  // NAME=VALUE
  std::vector<std::string> args;                // after the program's name
};

// As StartNorkel, with the child set up as given.
pid_t StartNorkelSetUp(const std::string& dir, const std::string& outPath,
                       const std::string& errPath, const ChildSetup& setup);

// As RunNorkel, with the child set up as given; what a closed descriptor would
// have captured stays empty.
RunResult RunNorkelSetUp(const std::string& dir, const ChildSetup& setup);

// A run that takes a while: each TIC file names BIG.DAT, a large sparse data
// file, whose CRC takes a second or so to compute.
void MakeSlowRun(const std::string& dir);

// Waits until the process pid holds path open; false when it does not within
// some seconds.
bool WaitForOpenFile(pid_t pid, const std::string& path);

// Is out the fatal report "Error ccc at ffff:llll." CR LF, with the code given?
bool IsFatalReport(const std::string& out, int code);

// The given names that the directory holds, in the order it lists them (the
// order a run takes them in).
std::vector<std::string> InDirectoryOrder(const ScratchDir& dir,
                                          const std::set<std::string>& names);
std::vector<std::string> InDirectoryOrder(const std::string& dir,
                                          const std::set<std::string>& names);
