// Windows hands the arguments over as UTF-16 (wmain, linked with -municode);
// they reach the program as the text it reads (platform/arguments.h).
#include "platform/arguments.h"
#include "platform/dos_errors.h"
#include "platform/process.h"
#include "platform/program_entry.h"

int wmain(int argc, wchar_t** arguments) {
  char** argv = HostArgumentsFromUtf16(argc, arguments);
  if (argv == nullptr) HostExit(StatusOf(kDosOutOfMemory));
  ProgramMain(argc, argv);
}
