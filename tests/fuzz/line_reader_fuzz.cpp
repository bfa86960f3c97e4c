// The line reader over arbitrary bytes: the pieces it delivers, each followed
// by CR LF unless it continues, give back the input up to its first 0x1A with
// every line end (CR, LF, CR LF, or none on the last line) written as CR LF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "io/io_result.h"
#include "tic/text_file.h"

namespace {

std::string Normalised(const unsigned char* data, size_t size) {
  std::string out, line;
  for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
    if (data[i] == '\r' || data[i] == '\n') {
      out += line + "\r\n";
      line.clear();
      if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  if (!line.empty()) out += line + "\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratchDir() + "/IN.TIC";
  WriteScratchFile(path, data, size);
  TextFile f;
  OpenTextRead(f, MakeShortString(path.c_str()));
  if (TakeIoResult() != 0) abort();
  std::string rebuilt;
  while (!TextAtEnd(f)) {
    ShortString piece;
    ReadTextLine(f, piece);
    if (TextLineContinues(f) && piece.length != 255) abort();
    rebuilt.append(reinterpret_cast<const char*>(piece.chars), piece.length);
    if (!TextLineContinues(f)) rebuilt += "\r\n";
  }
  CloseText(f);
  if (TakeIoResult() != 0) abort();
  if (rebuilt != Normalised(data, size)) {
    fprintf(stderr, "rebuilt text differs from the input\n");
    abort();
  }
  return 0;
}
