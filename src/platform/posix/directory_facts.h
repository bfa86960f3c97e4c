// What the POSIX realisation learns of the directory a run works in, kept in
// its HostDirectory (current_directory.h) and forgotten with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/identity_table.h"

// One directory's entries, sorted by their folded names (dos_names.cpp). A
// directory is known by its device and inode, however a name spells the way
// to it.
struct NameIndex {
  std::uint64_t device = 0, inode = 0;
  char* names = nullptr;            // every entry's name, each NUL-terminated
  std::uint32_t* sorted = nullptr;  // offsets into names
  std::uint32_t count = 0;
};

struct DirectoryFacts {
  // NORKEL.LCK's descriptor, once the directory's own lock proved
  // unsupported.
  int lockFile = -1;
  // The run's own files by device and inode (own_files.h).
  IdentityTable own;
  // The letter-case indexes of the directories listed so far (dos_names.h),
  // and the current directory's place among them once it is listed: asked of
  // for every renamed copy looked for, it is known without a look at the
  // directory.
  NameIndex* indexes = nullptr;
  std::size_t indexCount = 0, indexRoom = 0;
  std::size_t currentIndex = SIZE_MAX;
  // What a file made in the directory is given (files.cpp): an ACL of the
  // directory's own (its default ACL), the process's owner and a group (the
  // directory's where it is set-group-ID, else the process's). Asked once; an
  // ACL that cannot be told is taken to be there, and then goes.
  bool newFilesKnown = false;
  bool newFilesAcl = true;
  std::uint32_t newFilesOwner = 0, newFilesGroup = 0;
};
