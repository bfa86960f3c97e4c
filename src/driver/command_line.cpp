#include "driver/command_line.h"

const char kHelpText[] =
    "Usage: norkel [DIRECTORY]\n"
    "Rebuild the CRC lines of every TIC file in DIRECTORY, or in the current\n"
    "directory when none is given: each FILE line is followed by one CRC line\n"
    "holding the CRC-32 of the file it names.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options, for a DIRECTORY whose name begins with '-'\n"
    "\n"
    "'man norkel' tells the rest: the messages, the exit statuses, the files.\n";

const char kVersionText[] = "norkel 1.0\n";

const char kTryHelpText[] = "Try 'norkel --help'.\n";

namespace {

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

CommandLine Decided(CommandAction action) {
  CommandLine line;
  line.action = action;
  return line;
}

CommandLine UsageError(const char* complaint, const char* culprit) {
  CommandLine line = Decided(CommandAction::kUsageError);
  line.complaint = complaint;
  line.culprit = culprit;
  return line;
}

CommandLine InvalidLetter(char letter) {
  CommandLine line = UsageError("invalid option --", nullptr);
  line.letter[0] = letter;
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  const char* extraOperand = nullptr;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    const bool isOption = !optionsEnded && word[0] == '-' && word[1] != '\0';
    if (!isOption) {
      if (line.directory == nullptr) {
        line.directory = word;
      } else if (extraOperand == nullptr) {
        extraOperand = word;
      }
      continue;
    }
    if (SameText(word, "--")) {
      optionsEnded = true;
    } else if (SameText(word, "--help")) {
      return Decided(CommandAction::kShowHelp);
    } else if (SameText(word, "--version")) {
      return Decided(CommandAction::kShowVersion);
    } else if (word[1] == '-') {
      return UsageError("unrecognized option", word);
    } else {
      // The first letter of the word decides, as it would for getopt.
      if (word[1] == 'h') return Decided(CommandAction::kShowHelp);
      if (word[1] == 'V') return Decided(CommandAction::kShowVersion);
      return InvalidLetter(word[1]);
    }
  }
  if (extraOperand != nullptr) return UsageError("extra operand", extraOperand);
  return line;
}
