#include "platform/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/identity_table.h"
#include "platform/posix/own_files.h"

void NoteOwnFile(HostDirectory& directory, std::uint64_t device, std::uint64_t inode) {
  // Without memory for it, a TIC file that names another as its payload
  // gets that file's CRC, as any other payload's.
  (void)PutIdentity(directory.facts.own, device, inode, 0);
}

bool IsOwnFile(const HostDirectory& directory, std::uint64_t device, std::uint64_t inode) {
  return FindIdentity(directory.facts.own, device, inode) != nullptr;
}

void HostNoteOwnName(HostDirectory& directory, const char* name) {
  struct stat st;
  if (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    NoteOwnFile(directory, st.st_dev, st.st_ino);
}
