// Names resolved one component at a time, so that nothing met on the way can
// be swapped between a check and the open. Opening a name that someone else
// wrote (a FILE line of a TIC file) so that it can only lead to something
// inside a given directory: every component, and every symbolic link met on
// the way, must stay beneath it. A link that stays inside is followed; "..",
// an absolute name or link target, or a chain of links that would leave the
// directory makes the open fail. Where the kernel offers openat2 it resolves
// the name; where the call is missing or refused (older kernels, qemu-user,
// seccomp filters) a walk of our own gives the same results. The same walk
// finds the folder of a name the run was given (its log's), following only
// the links that no other user could have planted. Failures are the host's
// errno values, for the platform calls that decide which of them mean "not
// found".
#pragma once

#include <sys/types.h>

// Opens path relative to the directory base (a descriptor, or AT_FDCWD) with
// the open(2) flags given; O_CLOEXEC is always added. Only existing names are
// opened and links are always followed, so O_CREAT, O_NOFOLLOW and O_PATH
// without O_DIRECTORY are refused (EINVAL). A trailing slash asks for a
// directory, as O_DIRECTORY does. Returns 0 and the new descriptor in fd, or
// the errno of the failure: EXDEV for a name that would leave base, ELOOP for
// more than 40 links, ENAMETOOLONG for a path of more than 255 bytes (and, in
// the walk, for links whose targets add up to more than its fixed buffers
// hold: thousands of bytes), otherwise what the open itself gave (ENOENT,
// ENOTDIR, EACCES, ...).
int OpenBeneath(int base, const char* path, int flags, int& fd);

// Opens the folder that holds the last component of path, walked from "/" for
// an absolute name and from base (a descriptor, or AT_FDCWD) otherwise, each
// component with O_NOFOLLOW; ".." is the parent of the folder reached. A
// symbolic link on the way is followed only when root or the trusted user
// owns it (the rule the kernel's protected_symlinks applies to links in
// sticky folders, for every folder), and an absolute target goes on from
// "/". The last component itself is not looked at. Returns 0, the folder
// (O_PATH, close-on-exec) in folder and the last component in last (room for
// NAME_MAX + 1 bytes), or the errno of the failure: EXDEV for a link of
// another user, ELOOP for more than 40 links, EISDIR for a name that ends in a
// folder ("/", "logs/", "logs/.."), ENAMETOOLONG for a path of PATH_MAX bytes
// or more (or one whose link targets add up to more than the walk holds),
// otherwise what an open on the way gave (ENOENT, ENOTDIR, EACCES, ...).
int OpenFolderOf(int base, const char* path, uid_t trusted, int& folder, char* last);

// Tests only: true takes the walk even where the kernel offers openat2; false
// asks the kernel again at the next call.
void ForceBeneathWalkForTests(bool force);

// Tests only: did the last call resolve its name with openat2 (rather than
// the walk)?
bool BeneathUsedOpenat2ForTests();
