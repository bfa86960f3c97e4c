// The answer to the break of the read lease that HostOpenRead (files.h) takes
// on a TIC file. The kernel tells the lease's holder with SIGIO that another
// process is opening the file for writing, and holds that open back until
// the lease is given up or the kernel's lease-break-time has passed: the run
// gives it up at once, so the writer waits no longer than the signal takes,
// and leaves the file as the writer makes it (HostCheckReplaceable answers 2,
// as for any break).
#pragma once

// Gives up the TIC file's lease if it is being broken; a SIGIO that is not
// its break changes nothing. For the SIGIO handler (process.cpp), which the
// run installs once: async-signal-safe, and errno is kept.
void GiveUpBrokenLease();
