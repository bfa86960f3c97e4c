// What the Windows realisation keeps of the directory a run works in, in its
// HostDirectory (current_directory.h), let go with it.
#pragma once

#include <cstddef>

#include "platform/host_handle.h"

struct DirectoryFacts {
  // The directory's mutex (directory_mutex.h), and whether the run owns it.
  HostHandle mutex = 0;
  bool owned = false;
  // The run's own files by name (own_names.h), one after the other, each
  // behind its length byte.
  unsigned char* ownNames = nullptr;
  std::size_t ownUsed = 0, ownRoom = 0;
};
