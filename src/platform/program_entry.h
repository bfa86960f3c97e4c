// The program's portable entry, called by the host's own (main in
// platform/posix/entry.cpp, wmain in platform/windows/entry.cpp) with the
// arguments as the program reads them. The program defines it; it never
// returns, since the program ends the run itself.
#pragma once

[[noreturn]] void ProgramMain(int argc, char** argv);
