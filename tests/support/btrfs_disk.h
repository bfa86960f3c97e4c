// Test support: a btrfs file system in a sparse file of its own, loop-mounted
// for one test (root only), with one subvolume, SUB, in its top level. Both
// folders have inode 256, and each reports a device of its own in st_dev,
// neither of them the file system's.
#pragma once

#include <string>

#include "support/scratch_dir.h"

class BtrfsDisk {
 public:
  BtrfsDisk();
  ~BtrfsDisk();
  BtrfsDisk(const BtrfsDisk&) = delete;
  BtrfsDisk& operator=(const BtrfsDisk&) = delete;

  // Why no such file system could be made here, or "" when it is (needs.h).
  const std::string& Missing() const { return missing_; }
  const std::string& top() const { return mount_.path(); }
  std::string subvolume() const { return mount_.Join("SUB"); }

 private:
  ScratchDir image_, mount_;
  bool mounted_ = false;
  std::string missing_;
};
