// The descriptor behind the run's handle of the current directory
// (current_directory.h), for the services of this realisation that read the
// directory through it.
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"

// The descriptor, the handle opened first if it is not yet; -1, with the DOS
// number of the failure in failure, when it cannot be.
int HostDirectoryDescriptor(DosError& failure);

// Forgets what files.cpp learnt of the directory's default ACL.
void ForgetDirectoryAcl();
