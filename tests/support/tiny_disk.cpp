#include "support/tiny_disk.h"

#include <sys/mount.h>

TinyDisk::TinyDisk(int pages, int inodes, unsigned long mountFlags) {
  std::string options = "size=" + std::to_string(pages * 4) + "k";
  if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
  mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", mountFlags, options.c_str()) == 0;
}

TinyDisk::~TinyDisk() {
  // Unmounts before dir_ is destroyed and deletes its directory; MNT_DETACH works even while files
  // are open.
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

std::string TinyDisk::Missing() const {
  return mounted_ ? "" : "cannot mount a tmpfs here (root is needed): the disk cannot be arranged";
}

bool TinyDisk::RemountReadOnly() const {
  return mounted_ &&
         mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::string BigTic() {
  // 7 + 103 * 80 + 2 bytes make 8249.
  std::string s = "CRC 1\r\n";
  for (int i = 0; i < 103; ++i)
    s += "DESC " + std::string(73, static_cast<char>('a' + i % 26)) + "\r\n";
  return s + "\r\n";
}

std::string NewBigTic() {
  return BigTic().substr(7);
}

std::vector<std::string> TwoTics(const ScratchDir& dir) {
  // Empty files fix the listing order first; the later writes truncate them in place, so the first
  // listed gets the big content.
  dir.Write("A.TIC", "");
  dir.Write("B.TIC", "");
  std::vector<std::string> order = InDirectoryOrder(dir, {"A.TIC", "B.TIC"});
  dir.Write(order[0], BigTic());
  dir.Write(order[1], "CRC 1\r\nAREA X\r\n");
  return order;
}
