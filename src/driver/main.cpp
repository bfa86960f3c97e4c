// NORKEL: rebuilds the CRC lines of every TIC file in the current directory.
// The command line is ignored.
#include "driver/run.h"

int main() {
  RunProgram();
}
