#include "platform/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/identity_table.h"
#include "platform/posix/own_files.h"

namespace {

IdentityTable own;

}  // namespace

void NoteOwnFile(std::uint64_t device, std::uint64_t inode) {
  // Without memory for it, a TIC file that names another as its payload
  // gets that file's CRC, as any other payload's.
  (void)PutIdentity(own, device, inode, 0);
}

bool IsOwnFile(std::uint64_t device, std::uint64_t inode) {
  return FindIdentity(own, device, inode) != nullptr;
}

void ForgetOwnFiles() {
  ReleaseIdentities(own);
}

void HostNoteOwnName(const char* name) {
  struct stat st;
  if (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    NoteOwnFile(st.st_dev, st.st_ino);
}
