// A scratch directory for one fuzzing process, on /dev/shm where it exists so
// that the flushes of the rewrite cost nothing.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline const std::string& FuzzScratchDir() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& dir = *new std::string([] {
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/norkel-fuzz-XXXXXX" : "/tmp/norkel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    atexit([] { std::filesystem::remove_all(FuzzScratchDir()); });
    return pattern;
  }());
  return dir;
}

inline void WriteScratchFile(const std::string& path, const unsigned char* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}
