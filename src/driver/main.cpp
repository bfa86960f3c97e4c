// NORKEL: rebuilds the CRC lines of every TIC file in the directories named,
// the current one unless the command line names others.
#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/process.h"
#include "platform/standard_streams.h"

#if defined(_WIN32)
#include "platform/arguments.h"
#include "platform/dos_errors.h"
#endif

namespace {

int Main(int argc, char** argv) {
  OpenStandardDescriptors();
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandAction::kShowHelp:
      WriteStandardOutput({kHelpText});
      HostExit(0);
    case CommandAction::kShowVersion:
      WriteStandardOutput({kVersionText});
      HostExit(0);
    case CommandAction::kUsageError:
      WriteStandardError({"norkel: ", line.before, line.culprit, line.after, "\n", kTryHelpText});
      HostExit(kUsageStatus);
    case CommandAction::kRun:
      break;
  }
  RunProgram(line);
}

}  // namespace

#if defined(_WIN32)
// Windows hands the arguments over as UTF-16 (wmain, linked with -municode);
// the platform gives them to the program as the text it reads.
int wmain(int argc, wchar_t** arguments) {
  char** argv = HostArgumentsFromUtf16(argc, arguments);
  if (argv == nullptr) HostExit(kDosOutOfMemory);
  return Main(argc, argv);
}
#else
int main(int argc, char** argv) {
  return Main(argc, argv);
}
#endif
