// The host hands the arguments over as the bytes the program reads.
#include "platform/program_entry.h"

int main(int argc, char** argv) {
  ProgramMain(argc, argv);
}
