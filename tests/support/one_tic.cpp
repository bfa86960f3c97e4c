/*
 * The data bytes 123456789 have the CRC-32 CBF43926, so A.ZIP's content and kNewTic have to change
 * together.
 */
#include "support/one_tic.h"

#include "support/console_text.h"
#include "support/scratch_dir.h"

const std::string kOldTic = "FILE A.ZIP\r\nCRC 1\r\n";
const std::string kNewTic = "FILE A.ZIP\r\nCRC CBF43926\r\n";

void PutOneWrongTic(const std::string& dir) {
  WriteWholeFile(dir + "/A.ZIP", "123456789");
  WriteWholeFile(dir + "/T.TIC", kOldTic);
}

std::string OneTicConsole() {
  return StatusLine("T.TIC") + " -> A.ZIP\r" + kClosingLines;
}
