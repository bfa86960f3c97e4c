// The command line: norkel [-h | --help | -V | --version] [--] [DIRECTORY].
// Options count anywhere before "--", in the order given: the first help,
// version or unknown option decides, and only then is a second DIRECTORY a
// usage error. Letters may share one word ("-hV"), as with getopt. A lone "-"
// is a DIRECTORY. Nothing here touches the host.
#pragma once

#include <cstdint>

// EX_USAGE of sysexits.h.
constexpr std::uint8_t kUsageStatus = 64;

enum class CommandAction : std::uint8_t { kRun, kShowHelp, kShowVersion, kUsageError };

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  // kRun: the DIRECTORY word of argv, or nullptr for the current directory.
  const char* directory = nullptr;
  // kUsageError: what is wrong ("extra operand") and with what, quoted after
  // it: culprit is the word of argv at fault, or nullptr when the fault is
  // the single letter of an unknown short option, held in letter.
  const char* complaint = nullptr;
  const char* culprit = nullptr;
  char letter[2] = {};
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The argument a usage error is about, as text.
inline const char* UsageCulprit(const CommandLine& line) {
  return line.culprit != nullptr ? line.culprit : line.letter;
}

extern const char kHelpText[];
extern const char kVersionText[];
// The line that follows every usage error.
extern const char kTryHelpText[];
