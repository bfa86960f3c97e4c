// Runs killed at many moments: after each, every TIC file holds either its old
// text or its complete rewritten text, never a missing, empty or partial one.
// The moments are random; the seed is printed (set NORKEL_KILL_SEED to replay).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "support/norkel_run.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTics = 30;

// Data files shared by every run (they are only read), and the TIC texts.
struct KillSet {
  ScratchDir data;
  std::map<std::string, std::string> oldText, newText;
  double runSeconds = 0;          // a whole clean run
  double afterBannerSeconds = 0;  // the part of it after the banner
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
    for (int n = 0; n < 3 * kTics; ++n) {
      std::string bytes((1 + n % 4) << 18, 0);
      for (char& c : bytes) c = static_cast<char>(fill());
      s->data.Write("D" + std::to_string(n) + ".BIN", bytes);
    }
    for (int i = 0; i < kTics; ++i) s->oldText["K" + std::to_string(i) + ".TIC"] = TicText(i);
    // Written out before the runs are timed: the runs' flushes would otherwise
    // wait for the data files' own write-back, and the timing would be long.
    sync();
    // The shortest of a few clean runs, so that the moments fall inside runs.
    s->runSeconds = s->afterBannerSeconds = 1e9;
    for (int round = 0; round < 3; ++round) {
      ScratchDir clean;
      FillRunDirectory(*s, clean);
      auto start = Clock::now();
      StartedRun run({.dir = clean.path()});
      run.WaitForConsole(kBannerTitle, StartedRun::Shows::kSomewhere);
      auto banner = Clock::now();
      EXPECT_EQ(run.Finish().status, 0);
      auto end = Clock::now();
      s->runSeconds = std::min(s->runSeconds, std::chrono::duration<double>(end - start).count());
      s->afterBannerSeconds =
          std::min(s->afterBannerSeconds, std::chrono::duration<double>(end - banner).count());
      for (const auto& [name, text] : s->oldText) s->newText[name] = clean.Read(name);
    }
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
  int planned = 0;  // the runs that fit the time budget, at most the runs wanted
  int done = 0;
};

// Each test may take this long; on a slow machine (under an emulator, say) it
// makes fewer runs and says so, and expects in proportion.
constexpr double kBudgetSeconds = 60;

// Runs, each signalled at a random moment of the run.
KillSummary KillRuns(int sig, int wanted, unsigned seed) {
  const KillSet& s = Set();
  // A run costs its own time at most, plus setting up its directory.
  const double perRun = s.runSeconds + 0.05;
  const int runs = std::min(wanted, static_cast<int>(kBudgetSeconds / perRun));
  if (runs < wanted) {
    std::cout << "signal " << sig << ": " << runs << " of " << wanted
              << " runs fit the time budget here (a clean run takes " << s.runSeconds << " s)\n";
  }
  std::mt19937 random(seed);
  // SIGKILL is sent at any moment from the start; the others once the banner
  // shows. The clean runs were timed while other tests may have loaded the
  // machine, so the moments keep to the first four fifths of them, and a run
  // that was over before its signal came narrows them further: a machine
  // that has grown faster since the timing does not push the moments past
  // the runs.
  double latest = 0.8 * (sig == SIGKILL ? s.runSeconds : s.afterBannerSeconds);
  KillSummary summary;
  summary.planned = runs;
  std::map<int, int>& statuses = summary.statuses;
  auto deadline = Clock::now() + std::chrono::duration<double>(2 * kBudgetSeconds);
  int& oldTotal = summary.oldFiles;
  int& newTotal = summary.newFiles;
  for (int attempt = 0; attempt < runs && Clock::now() < deadline; ++attempt) {
    ScratchDir dir;
    FillRunDirectory(s, dir);
    StartedRun run({.dir = dir.path()});
    // SIGKILL may strike before the run has even started; the others are
    // sent once the run's handlers are in place (the banner is shown after).
    if (sig != SIGKILL) run.WaitForConsole(kBannerTitle, StartedRun::Shows::kSomewhere);
    std::uniform_real_distribution<double> moment(0, latest);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    run.Signal(sig);
    RunResult r = run.Finish();
    const int status = r.status;
    if (status == 0) latest *= 0.9;
    ++statuses[status];
    ++summary.done;
    std::string context =
        "after signal " + std::to_string(sig) + " in run " + std::to_string(attempt);
    Outcome o = CheckPromise(s, dir, context);
    oldTotal += o.oldFiles;
    newTotal += o.newFiles;
    if (sig == SIGKILL) {
      EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << status << " " << context;
    } else {
      // 0 only when the signal came after the run had finished its work.
      const std::string& err = r.err;
      EXPECT_TRUE(status == 255 || (status == 0 && o.newFiles == kTics))
          << status << " " << context << ", console ends "
          << testing::PrintToString(err.substr(err.size() > 60 ? err.size() - 60 : 0));
      EXPECT_EQ(r.out, "") << context;
    }
    if (o.broken > 0) break;
  }
  std::cout << "signal " << sig << ": ";
  for (const auto& [status, count] : statuses)
    std::cout << count << " runs ended with " << status << "; ";
  std::cout << oldTotal << " TIC files found old, " << newTotal << " new\n";
  return summary;
}

TEST(Kill, SigkillAtAnyMomentLosesNoTicText) {
  KillSummary summary = KillRuns(SIGKILL, 200, Seed());
  if (summary.planned < 20) GTEST_SKIP() << "too slow here: " << summary.planned << " runs fit";
  EXPECT_GT(summary.oldFiles, 0);
  EXPECT_GT(summary.newFiles, 0) << "the moments must spread over the run";
  EXPECT_EQ(summary.done, summary.planned) << "every planned run was made";
  EXPECT_GE(summary.statuses[128 + SIGKILL], summary.planned * 6 / 10)
      << "most kills must land inside the run";
}

TEST(Kill, InterruptsEndTheRunWith255AndLoseNoTicText) {
  unsigned seed = Seed();
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    KillSummary summary = KillRuns(sig, 40, seed + static_cast<unsigned>(sig));
    if (summary.planned < 10) GTEST_SKIP() << "too slow here: " << summary.planned << " runs fit";
    EXPECT_EQ(summary.done, summary.planned) << sig;
    EXPECT_GE(summary.statuses[255], summary.planned / 2)
        << "most runs end by the signal, signal " << sig;
    EXPECT_GT(summary.oldFiles, 0) << sig;
    EXPECT_GT(summary.newFiles, 0) << "the moments must spread over the run, signal " << sig;
  }
}

}  // namespace
