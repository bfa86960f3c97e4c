// The descriptor behind the run's handle of the current directory
// (current_directory.h), for the services of this realisation that read the
// directory through it.
#pragma once

#include "platform/current_directory.h"
#include "platform/dos_errors.h"

// The descriptor, the handle opened first if it is not yet; -1, with the DOS
// number of the failure in failure, when it cannot be.
int HostDirectoryDescriptor(HostDirectory& directory, DosError& failure);
