// Test support: a scratch tmpfs of a few pages, mounted for one test (root
// only), and the TIC files that fill it to a given point.
#pragma once

#include <string>
#include <vector>

#include "support/scratch_dir.h"

class TinyDisk {
 public:
  // Pages of 4 KiB; inodes 0 leaves tmpfs's own count; mountFlags as
  // mount(2) takes them (MS_STRICTATIME, say).
  explicit TinyDisk(int pages, int inodes = 0, unsigned long mountFlags = 0);
  ~TinyDisk();
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;

  // Why no tmpfs could be mounted, or "" when it is (see needs.h).
  std::string Missing() const;
  const ScratchDir& dir() const { return dir_; }
  // Makes the mounted file system read-only; false when it cannot.
  bool RemountReadOnly() const;

 private:
  ScratchDir dir_;
  bool mounted_ = false;
};

// 8249 bytes of CR LF lines beginning with a CRC line to drop: three pages on
// the disk; rewritten, 8242 bytes, three pages again.
std::string BigTic();
std::string NewBigTic();

// Two TIC files, the first a BigTic, the second a small one to rewrite;
// returns {first, second} in the order the run will take them (the order the
// directory lists them). On a disk of 3 + 1 + 1 pages NORKEL.TM! finds the
// disk full at its first page.
std::vector<std::string> TwoTics(const ScratchDir& dir);
