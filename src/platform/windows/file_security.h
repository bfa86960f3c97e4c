// Who may use the run's own files: NORKEL.TM! is made for the user the run is
// alone (a protected DACL granting that user everything, as a POSIX host
// makes it 0600), is given the TIC file's DACL just before it replaces it,
// and is made private again when the replacement fails; the log is the
// run's user's or the system's.
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"
#include "platform/host_handle.h"

// The SECURITY_ATTRIBUTES (as void*, for CreateFileW) that make a new file
// private; nullptr when the process's user cannot be told, and the file then
// gets the directory's inherited DACL.
void* PrivateFileSecurity();

// Puts the private DACL on the open file (opened with WRITE_DAC); failures
// are ignored.
void MakeFilePrivate(HostHandle handle);

// Gives the open file (WRITE_DAC) the DACL of the file held as fromHandle
// (READ_CONTROL), protected from the directory's inheritance where the
// other's is. 0, or the DOS number of the failure; a file system without
// security (FAT) has nothing to give.
DosError GiveFileSecurity(HostHandle handle, HostHandle fromHandle);

// Whether the open file (READ_CONTROL) is owned by the run's user, by SYSTEM
// or by the administrators, who may do anything a run may do anyway: the
// owners a log may have, as root or the run's own user on a POSIX host. A
// file system without security (FAT) keeps no owner, and has none to tell.
bool OwnedByTheRunOrTheSystem(HostHandle handle);
