// The command line: norkel [OPTION]... [DIRECTORY|FILE]...
// Options are read as getopt_long reads them: anywhere before "--", short
// ones joined in one word ("-qn", "-lFILE"), a long one's argument after "="
// or as the next word, and no long option abbreviated. Help and version act
// when they are reached, as do an option that is not understood and an
// argument that is no number of seconds. A lone "-" is a DIRECTORY. The
// host's own help word (norkel.exe /? on Windows) is --help; nothing else
// here asks the host.
#pragma once

#include <cstdint>

// EX_USAGE of sysexits.h.
constexpr std::uint8_t kUsageStatus = 64;
// How long a run waits for a directory that another process holds, unless
// --wait says otherwise: long enough for another run over a full inbound,
// short enough that a lock held without end costs a caller a minute.
constexpr std::uint32_t kDefaultWaitSeconds = 60;

enum class CommandAction : std::uint8_t { kRun, kShowHelp, kShowVersion, kUsageError };

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  bool quiet = false;         // -q: only what needs a person on the console
  bool check = false;         // -n, --dry-run: change nothing, report every TIC file
  bool verbose = false;       // -v: the report lines on standard output too
  bool fixSize = false;       // --fix-size: mend Size lines rather than keep the TIC file
  const char* log = nullptr;  // -l FILE: the report lines' log, "-" for standard output
  std::uint32_t waitSeconds = kDefaultWaitSeconds;  // --wait=SECONDS, 0: ask for a lock once
  const char* const* paths = nullptr;               // the DIRECTORY and FILE words, in order
  int pathCount = 0;
  // kUsageError: the reason, which reads before, culprit, after.
  const char* before = "";
  const char* culprit = "";
  const char* after = "";
  char letter[2] = {};  // the culprit when it is one letter of a word
};

// Reads argv; the DIRECTORY and FILE words are gathered at the front of
// argv's slots after the program's name (the words themselves stay where they
// are), and paths points at them.
CommandLine ParseCommandLine(int argc, char** argv);

extern const char kHelpText[];
extern const char kVersionText[];
// The line that follows every usage error.
extern const char kTryHelpText[];
