// NORKEL: rebuilds the CRC lines of every TIC file in a directory, the current
// one unless the command line names another.
#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/working_directory.h"

int main(int argc, char** argv) {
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
      WriteStandardError(
          {"norkel: ", line.complaint, " '", UsageCulprit(line), "'\n", kTryHelpText});
      HostExit(kUsageStatus);
    case CommandAction::kRun:
      break;
  }
  if (line.directory != nullptr) {
    // The same as a cd before the run: every name the run uses is relative.
    const char* hostMessage = "";
    const std::uint16_t failure = HostChangeDirectory(line.directory, hostMessage);
    if (failure != 0) {
      WriteStandardError({"norkel: ", line.directory, ": ", hostMessage, "\n"});
      HostExit(static_cast<std::uint8_t>(failure));
    }
  }
  RunProgram();
}
