// Runs killed at many moments: after each, every TIC file holds either its old
// text or its complete rewritten text, never a missing, empty or partial one,
// and those that hold the new text are the ones the run renamed into place.
// Each moment is a call the run makes on its own files (a TIC file, a data
// file, NORKEL.TM!, the directory): strace stops the run there and the signal
// comes while it stands, so every kill lands where it was meant to, on any
// machine. The calls are chosen at random, each run's from its own stretch of
// a whole run; the seed is printed (set NORKEL_KILL_SEED to replay).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/traced_run.h"

namespace {

constexpr int kTics = 30;

// The calls that put NORKEL.TM! in a TIC file's place, natively and under an
// emulator (which makes its guest's rename a renameat).
const std::vector<std::string> kRenames = {"rename", "renameat", "renameat2"};

// A call of a run: its kind, and how many of that kind the run had made on
// its files when it made this one (1 for the first).
struct Call {
  std::string kind;
  int nth;
};

// Data files shared by every run (they are only read), the TIC texts, and
// the calls of a whole clean run on its files, in their order.
struct KillSet {
  ScratchDir data;
  std::map<std::string, std::string> oldText, newText;
  std::vector<Call> calls;
};

// A run's directory: the TIC files, and the shared data files as hard links
// in its subdirectory data (a FILE line's name never leads out of the
// directory, not through a symbolic link either).
void FillRunDirectory(const KillSet& s, const ScratchDir& dir) {
  for (const auto& [name, text] : s.oldText) dir.Write(name, text);
  dir.MakeDir("data");
  for (const auto& e : std::filesystem::directory_iterator(s.data.path())) {
    const std::string to = dir.Join("data/" + e.path().filename().string());
    std::error_code ec;
    std::filesystem::create_hard_link(e.path(), to, ec);
    if (ec) std::filesystem::copy_file(e.path(), to);
  }
}

// The run's files, for strace -P: by their full names, and the directory's own
// by the names the run gives them from inside it, which strace compares as
// they are written.
std::vector<std::string> RunFiles(const KillSet& s, const ScratchDir& dir) {
  const std::string at = std::filesystem::canonical(dir.path()).string();
  std::vector<std::string> paths = {at, at + "/NORKEL.TM!", "NORKEL.TM!"};
  for (const auto& [name, text] : s.oldText) paths.insert(paths.end(), {at + "/" + name, name});
  for (const auto& e : std::filesystem::directory_iterator(dir.Join("data")))
    paths.push_back(at + "/data/" + e.path().filename().string());
  return paths;
}

// The calls of the traced program in an strace log, in their order.
std::vector<Call> CallsOf(const std::string& log) {
  const std::string program = std::to_string(TracedProgram(log)) + " ";
  std::map<std::string, int> made;
  std::vector<Call> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, program.size(), program) != 0) continue;
    // strace pads the number with blanks.
    const std::string rest = line.substr(line.find_first_not_of(' ', program.size()));
    const std::size_t open = rest.find('(');
    // Signals ("--- "), the end ("+++ ") and resumed calls ("<... ") are no new calls.
    if (open == std::string::npos || rest.find_first_of("-+< ") < open) continue;
    const std::string kind = rest.substr(0, open);
    calls.push_back({kind, ++made[kind]});
  }
  return calls;
}

std::string TicText(int i) {
  std::string t = "Area KILLTEST\r\nCRC 0\r\n";
  // Every FILE line names a file of its own: a file named twice is read once.
  for (int f = 0; f < 3; ++f) {
    int n = i * 3 + f;
    t += "File data/D" + std::to_string(n) + ".BIN\r\nCrc DEAD" + std::to_string(f) + "\r\n";
  }
  t += "Desc " + std::string(300 + i, 'd') + "\r\nPath 2:280/464\r\n";
  return t;
}

// Built once per test process, and removed with its data files at its end.
const KillSet& Set() {
  static const std::unique_ptr<KillSet> set = [] {
    auto s = std::make_unique<KillSet>();
    std::mt19937 fill(1);
    // One to four blocks of the program's reads each, so that kills land
    // between a data file's blocks too.
    for (int n = 0; n < 3 * kTics; ++n) {
      std::string bytes((1 + n % 4) * 40000, 0);
      for (char& c : bytes) c = static_cast<char>(fill());
      s->data.Write("D" + std::to_string(n) + ".BIN", bytes);
    }
    for (int i = 0; i < kTics; ++i) s->oldText["K" + std::to_string(i) + ".TIC"] = TicText(i);
    ScratchDir clean;
    FillRunDirectory(*s, clean);
    TracedRun run({.dir = clean.path()}, "all", {}, RunFiles(*s, clean));
    EXPECT_EQ(run.Finish().status, 0);
    s->calls = CallsOf(run.Log());
    for (const auto& [name, text] : s->oldText) s->newText[name] = clean.Read(name);
    return s;
  }();
  return *set;
}

unsigned Seed() {
  const char* fixed = std::getenv("NORKEL_KILL_SEED");
  unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                   : std::random_device{}();
  std::cout << "kill test seed: " << seed << " (NORKEL_KILL_SEED=" << seed << " replays it)\n";
  return seed;
}

struct Outcome {
  int oldFiles = 0, newFiles = 0, broken = 0;
};

// Every TIC file holds its old or its new text.
Outcome CheckPromise(const KillSet& s, const ScratchDir& dir, const std::string& context) {
  Outcome o;
  for (const auto& [name, oldText] : s.oldText) {
    if (!dir.Exists(name)) {
      ADD_FAILURE() << name << " is missing " << context;
      ++o.broken;
      continue;
    }
    std::string now = dir.Read(name);
    if (now == oldText) {
      ++o.oldFiles;
    } else if (now == s.newText.at(name)) {
      ++o.newFiles;
    } else {
      ADD_FAILURE() << name << " holds " << now.size() << " bytes of neither text " << context;
      ++o.broken;
    }
  }
  return o;
}

struct KillSummary {
  std::map<int, int> statuses;  // exit status -> runs
  int oldFiles = 0, newFiles = 0;
};

// Runs, each signalled while strace holds it at a call of its own: the
// runs' calls are taken from one stretch of the whole run after the other.
KillSummary KillRuns(int sig, int runs, unsigned seed) {
  const KillSet& s = Set();
  KillSummary summary;
  if (s.calls.size() < static_cast<std::size_t>(runs)) {
    ADD_FAILURE() << "a whole run made " << s.calls.size() << " calls on its files";
    return summary;
  }
  std::mt19937 random(seed);
  for (int attempt = 0; attempt < runs; ++attempt) {
    const std::size_t first = s.calls.size() * attempt / runs;
    const std::size_t last = s.calls.size() * (attempt + 1) / runs - 1;
    const Call& at = s.calls[std::uniform_int_distribution<std::size_t>(first, last)(random)];
    const std::string context = "after signal " + std::to_string(sig) + " at " + at.kind + " " +
                                std::to_string(at.nth) + " in run " + std::to_string(attempt);
    ScratchDir dir;
    FillRunDirectory(s, dir);
    std::string traced = at.kind;
    for (const std::string& rename : kRenames) traced += "," + rename;
    TracedRun run({.dir = dir.path()}, traced,
                  {at.kind + ":signal=SIGSTOP:when=" + std::to_string(at.nth)}, RunFiles(s, dir));
    if (!run.WaitForStops(1)) {
      ADD_FAILURE() << "the run never made that call " << context << "\n" << run.Log();
      break;
    }
    EXPECT_TRUE(run.SignalProgram(sig)) << context;
    RunResult r = run.Finish();
    ++summary.statuses[r.status];
    Outcome o = CheckPromise(s, dir, context);
    summary.oldFiles += o.oldFiles;
    summary.newFiles += o.newFiles;
    EXPECT_EQ(o.newFiles, CountCalls(run.Log(), kRenames, {" = 0"}))
        << "the new texts are those renamed into place " << context << "\n"
        << run.Log();
    if (sig == SIGKILL) {
      EXPECT_EQ(r.status, 128 + SIGKILL) << context;
    } else {
      // Ctrl-C acts at the run's next console write: a run stopped after its
      // last one ends with 0, its work done.
      const bool lastWrite = sig == SIGINT && r.status == 0 && o.newFiles == kTics;
      EXPECT_TRUE(r.status == 255 || lastWrite)
          << r.status << " " << context << ", console ends "
          << testing::PrintToString(r.err.substr(r.err.size() > 60 ? r.err.size() - 60 : 0));
      EXPECT_EQ(r.out, "") << context;
    }
    if (o.broken > 0) break;
  }
  std::cout << "signal " << sig << ": ";
  for (const auto& [status, count] : summary.statuses)
    std::cout << count << " runs ended with " << status << "; ";
  std::cout << summary.oldFiles << " TIC files found old, " << summary.newFiles << " new\n";
  return summary;
}

TEST(Kill, SigkillAtAnyMomentLosesNoTicText) {
  NEEDS(StraceMissing());
  KillSummary summary = KillRuns(SIGKILL, 200, Seed());
  EXPECT_GT(summary.oldFiles, 0);
  EXPECT_GT(summary.newFiles, 0) << "the moments must spread over the run";
}

TEST(Kill, InterruptsEndTheRunWith255AndLoseNoTicText) {
  NEEDS(StraceMissing());
  unsigned seed = Seed();
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    KillSummary summary = KillRuns(sig, 40, seed + static_cast<unsigned>(sig));
    EXPECT_GT(summary.oldFiles, 0) << sig;
    EXPECT_GT(summary.newFiles, 0) << "the moments must spread over the run, signal " << sig;
  }
}

}  // namespace
