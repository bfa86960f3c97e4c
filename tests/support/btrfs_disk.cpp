#include "support/btrfs_disk.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Whether the shell command succeeds; its output is thrown away.
bool Succeeds(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// mkfs.btrfs refuses a device smaller than this (its least for the default
// profiles); the file is sparse, so it takes only what the file system writes.
constexpr off_t kImageSize = off_t{128} << 20;

}  // namespace

BtrfsDisk::BtrfsDisk() {
  if (geteuid() != 0) {
    missing_ = "root is needed to loop-mount a btrfs file system";
    return;
  }
  if (!Succeeds("mkfs.btrfs --version")) {
    missing_ = "mkfs.btrfs (btrfs-progs) is not installed: it makes the btrfs file system";
    return;
  }
  const std::string image = image_.Join("btrfs.img");
  const int fd = open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const bool sized = fd >= 0 && ftruncate(fd, kImageSize) == 0;
  if (fd >= 0) close(fd);
  if (!sized || !Succeeds("mkfs.btrfs -q '" + image + "'")) {
    missing_ = "mkfs.btrfs cannot make a file system in " + image;
    return;
  }
  mounted_ = Succeeds("mount -o loop '" + image + "' '" + mount_.path() + "'");
  if (!mounted_) {
    missing_ = "cannot loop-mount a btrfs image here (no loop device, or no btrfs in this kernel)";
    return;
  }
  if (!Succeeds("btrfs subvolume create '" + subvolume() + "'"))
    missing_ = "btrfs cannot make a subvolume in " + mount_.path();
}

BtrfsDisk::~BtrfsDisk() {
  // The loop device goes with the last unmount (mount -o loop makes it so).
  if (mounted_) umount2(mount_.path().c_str(), MNT_DETACH);
}
