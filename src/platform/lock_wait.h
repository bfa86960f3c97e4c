// The bounded wait for the lock of the current directory, written once for
// every host above the host's one-call services (current_directory.h,
// host_clock.h): the lock is asked for again and again rather than waited
// for in the host, since a blocking wait would let a Ctrl-C that comes just
// before it go unseen, while a short pause only delays it.
#pragma once

#include <cstdint>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"

// Asks for the lock until it is held, an ask fails, the break key is
// pressed or seconds have passed. Returns Held; Failed, with failure set;
// or Busy when the time was up or a break request is pending (which the
// caller then acts on). With seconds 0 it asks once.
DirectoryLock WaitForDirectoryLock(HostDirectory& directory, std::uint32_t seconds,
                                   DosError& failure);
