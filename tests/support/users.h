// Test support: runs as another user. As root the tests run the program as
// uid and gid 65534 through setpriv. That user must reach the program and the
// scratch directories: where the build lies in a folder it cannot enter (a
// mktemp -d folder, mode 0700), the program is copied, once per test
// process, to a scratch directory it can reach.
#pragma once

#include <optional>
#include <string>

#include "support/scratch_dir.h"

// nobody's uid and gid on Debian.
constexpr unsigned kNobody = 65534;

// Why the program cannot be run as uid (and gid) id here, or "" when it can.
std::string UserMissing(unsigned id);
// The program as that user can run it: the build's own, or the copy.
std::string ProgramFor(unsigned id);

// An ordinary user, for runs that need one (a file of mode 000 is unreadable
// only to such a user): as root, kNobody; otherwise the user the tests run as,
// who is none to change to.
std::optional<unsigned> OrdinaryUser();
// Why no such user can be had, or "" when one can.
std::string OrdinaryUserMissing();
// Hands dir and everything in it to that user (as root; else nothing to do).
void OrdinaryUserMayWrite(const ScratchDir& dir);
