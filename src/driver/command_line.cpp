#include "driver/command_line.h"

#include <cstdint>

#include "host_documents.h"
#include "norkel_version.h"
#include "platform/host_conventions.h"

const char kHelpText[] =
    "Usage: norkel [OPTION]... [DIRECTORY|FILE]...\n"
    "Rebuild the CRC lines of every TIC file in each DIRECTORY, of each TIC FILE,\n"
    "or in the current directory: each FILE line is followed by one CRC line\n"
    "holding the CRC-32 of the file it names. A TIC file whose CRC lines are true\n"
    "stays as it came; one whose payload is missing, not yet whole, or not the\n"
    "sender's while a renamed copy is (RENAMED), is kept for a later run.\n"
    "\n"
    "  -q, --quiet      show only failures on the console\n"
    "  -v, --verbose    write the report lines to standard output too\n"
    "  -l, --log=FILE   append a line for every TIC file changed, kept or failed\n"
    "                   to FILE ('-' for standard output, without the time);\n"
    "                   " NORKEL_LOG_RULE
    "\n"
    "  -n, --check, --dry-run\n"
    "                   change nothing; write a line for every TIC file to\n"
    "                   standard output (or the log); exit 65 if one would be\n"
    "                   rewritten\n"
    "      --fix-size   rewrite a Size line that differs from its payload, rather\n"
    "                   than keep the TIC file (for payloads known to be whole)\n"
    "      --wait=SECONDS\n"
    "                   wait at most SECONDS (default 60, 0: not at all) for a\n"
    "                   directory another process holds, then pass it over (33)\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --               end the options, for a DIRECTORY whose name begins with '-'\n"
    "\n"
    // clang-format off
    "Error codes (error NNN, exit status): see DIAGNOSTICS in " NORKEL_MANUAL_NAMED ".\n"
    NORKEL_MANUAL_NAMED " tells the rest: the messages, the exit statuses, the files.\n"
    "NORKEL is free software under the MIT licence; see " NORKEL_LICENSE_NAMED ".\n";
// clang-format on

const char kVersionText[] = "norkel " NORKEL_VERSION "\n";

const char kTryHelpText[] = "Try 'norkel --help'.\n";

namespace {

enum class Option : std::uint8_t {
  kHelp,
  kVersion,
  kQuiet,
  kVerbose,
  kCheck,
  kLog,
  kFixSize,
  kWait
};

struct OptionName {
  Option option;
  char letter;  // '\0': a long option alone
  const char* name;
  bool takesArgument;
};

constexpr OptionName kOptions[] = {
    {Option::kHelp, 'h', "help", false},
    {Option::kVersion, 'V', "version", false},
    {Option::kQuiet, 'q', "quiet", false},
    {Option::kVerbose, 'v', "verbose", false},
    {Option::kCheck, 'n', "check", false},
    {Option::kCheck, '\0', "dry-run", false},
    {Option::kLog, 'l', "log", true},
    // Long options alone: no letter matches them.
    {Option::kFixSize, '\0', "fix-size", false},
    {Option::kWait, '\0', "wait", true},
};

// A whole number of seconds, decimal digits alone, that fits 32 bits.
bool ReadSeconds(const char* text, std::uint32_t& seconds) {
  std::uint64_t value = 0;
  const char* at = text;
  for (; *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint64_t>(*at - '0');
    if (value > UINT32_MAX) return false;
  }
  if (at == text || *at != '\0') return false;
  seconds = static_cast<std::uint32_t>(value);
  return true;
}

// Does word begin with name, followed by its end or by '='?
bool NamesOption(const char* word, const char* name) {
  while (*name != '\0' && *word == *name) {
    ++word;
    ++name;
  }
  // The whole name must be used up: against "log", the words "log" and "log=x" match, "logs" stops
  // at 's' and "lo" ends too early.
  return *name == '\0' && (*word == '\0' || *word == '=');
}

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The first '=' counts, so "--log=a=b" gives "a=b". "--log=" gives an empty string, which the
// caller takes as an argument; only nullptr means that none was written.
const char* AfterEquals(const char* word) {
  while (*word != '\0' && *word != '=') ++word;
  return *word == '=' ? word + 1 : nullptr;
}

void Complain(CommandLine& line, const char* before, const char* culprit, const char* after) {
  line.action = CommandAction::kUsageError;
  line.before = before;
  line.culprit = culprit;
  line.after = after;
}

void ComplainOfLetter(CommandLine& line, const char* before, char letter) {
  line.letter[0] = letter;
  Complain(line, before, line.letter, "'");
}

// Applies one option; returns false once the line is decided (help,
// version or a usage error).
bool Apply(CommandLine& line, Option option, const char* argument) {
  switch (option) {
    case Option::kHelp:
      line.action = CommandAction::kShowHelp;
      return false;
    case Option::kVersion:
      line.action = CommandAction::kShowVersion;
      return false;
    case Option::kQuiet:
      line.quiet = true;
      break;
    case Option::kVerbose:
      line.verbose = true;
      break;
    case Option::kCheck:
      line.check = true;
      break;
    case Option::kLog:
      line.log = argument;
      break;
    case Option::kFixSize:
      line.fixSize = true;
      break;
    case Option::kWait:
      if (!ReadSeconds(argument, line.waitSeconds)) {
        Complain(line, "invalid argument '", argument, "' for '--wait'");
        return false;
      }
      break;
  }
  return true;
}

// A word of one or more short options; next is the word after it, which an
// option's argument may take. Returns false once the line is decided.
bool ReadLetters(CommandLine& line, const char* word, char** next, int& used) {
  for (const char* at = word + 1; *at != '\0'; ++at) {
    const OptionName* found = nullptr;
    for (const OptionName& o : kOptions) {
      if (o.letter == *at) found = &o;
    }
    if (found == nullptr) {
      ComplainOfLetter(line, "invalid option -- '", *at);
      return false;
    }
    if (!found->takesArgument) {
      // "-qn" sets quiet, then check; in "-hq" the help letter decides the line before 'q' is
      // read.
      if (!Apply(line, found->option, nullptr)) return false;
      continue;
    }
    // The rest of the word is the argument, whatever letters it holds: "-qlnew" sets quiet and
    // logs to "new", and its 'n' is not read as an option.
    if (at[1] != '\0') return Apply(line, found->option, at + 1);
    if (next == nullptr) {
      ComplainOfLetter(line, "option requires an argument -- '", *at);
      return false;
    }
    // The next word is taken even when it begins with '-'; used tells ParseCommandLine to step
    // over it.
    ++used;
    return Apply(line, found->option, *next);
  }
  return true;
}

bool ReadLongOption(CommandLine& line, const char* word, char** next, int& used) {
  for (const OptionName& o : kOptions) {
    if (!NamesOption(word + 2, o.name)) continue;
    const char* value = AfterEquals(word);
    // "--quiet=" is refused too, because its value is empty but not null.
    if (!o.takesArgument && value != nullptr) {
      Complain(line, "option '--", o.name, "' doesn't allow an argument");
      return false;
    }
    if (o.takesArgument && value == nullptr) {
      if (next == nullptr) {
        Complain(line, "option '--", o.name, "' requires an argument");
        return false;
      }
      ++used;
      value = *next;
    }
    return Apply(line, o.option, value);
  }
  Complain(line, "unrecognized option '", word, "'");
  return false;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  // DIRECTORY and FILE words are moved down into slots already read, never
  // past one still to be read.
  int paths = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    char* word = argv[i];
    if (!optionsEnded && HostIsHelpWord(word)) {
      Apply(line, Option::kHelp, nullptr);
      return line;
    }
    const bool isOption = !optionsEnded && word[0] == '-' && word[1] != '\0';
    if (!isOption) {
      argv[1 + paths++] = word;
      continue;
    }
    if (SameText(word, "--")) {
      optionsEnded = true;
      continue;
    }
    char** next = i + 1 < argc ? &argv[i + 1] : nullptr;
    int used = 0;
    bool goOn = word[1] == '-' ? ReadLongOption(line, word, next, used)
                               : ReadLetters(line, word, next, used);
    if (!goOn) return line;
    i += used;
  }
  line.paths = argv + 1;
  line.pathCount = paths;
  return line;
}
