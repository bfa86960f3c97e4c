// The run: banner, collection of the TIC names of the current directory into
// the NameTable (at most 100, in the order the directory search yields them),
// one status line and one ProcessTicFile call per name, the closing line, and
// exit status 0.
#pragma once

#include <cstdint>

#include "text/short_string.h"

constexpr unsigned kNameTableSize = 100;
constexpr std::uint8_t kNameWidth = 12;

struct NameTable {
  ShortString entries[kNameTableSize];  // entry n of the table is entries[n - 1]
  std::uint8_t count = 0;
};

extern NameTable TicNames;

void ScanTicFiles();

[[noreturn]] void RunProgram();
