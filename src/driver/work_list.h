// What a run works through, made from the command line's DIRECTORY and FILE
// words before the run begins, each taken from the directory NORKEL was
// started in: one part for each directory named, in the order given, and one
// for the TIC files named of each other directory, at the place of the first
// of them, holding them in the order given (a TIC file whose directory is
// named too is done with that directory). A word that is a file, or is
// missing and has the extension TIC, is a FILE; any other word a DIRECTORY.
// A part whose directory cannot be entered fails with the code of that
// failure when its turn comes. With no word, the one part is the current
// directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/command_line.h"
#include "platform/host_handle.h"

struct WorkPart {
  // The directory as report lines and the console name it; nullptr for the
  // one the run started in, named by no word.
  const char* given = nullptr;
  HostHandle handle = kNoHandle;  // opened, to be entered when its turn comes
  std::uint16_t failure = 0;      // entering it failed: the code
  // The FILE words of the part, in order; none (nullptr) for every TIC file
  // of the directory.
  const char* const* files = nullptr;
  std::size_t fileCount = 0;
};

struct WorkList {
  WorkPart* parts = nullptr;
  std::size_t count = 0;
  // Room for the parts' files and the FILE words' directory parts.
  const char** files = nullptr;
  char* pool = nullptr;
};

// false when memory for the list cannot be had.
[[nodiscard]] bool MakeWorkList(const CommandLine& line, WorkList& list);

// The last part of a FILE word: the TIC file's name.
[[nodiscard]] const char* FileNameOf(const char* word);

// Closes what the parts still hold and lets go of the list.
void ReleaseWorkList(WorkList& list);
