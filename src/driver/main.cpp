// NORKEL: rebuilds the CRC lines of every TIC file in the directories named,
// the current one unless the command line names others. The host's entry
// (platform/program_entry.h) starts it here.
#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/process.h"
#include "platform/program_entry.h"
#include "platform/standard_streams.h"

void ProgramMain(int argc, char** argv) {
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
