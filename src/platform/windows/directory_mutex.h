// The lock that keeps two runs out of one directory on Windows: a named
// mutex in the global namespace, named after the directory's volume serial
// number and file index, so that every run sees it whatever the session
// (a scheduled task's, a service's, a user's at the console) and whatever
// spelling of the path it came by. The system abandons it when the process
// ends, however it ends, and the next run then takes it.
//
// Unlike a handle of the directory that denies others writing, the mutex
// leaves the directory free: a rename into a directory makes Windows open
// the directory for adding a file, so such a handle would make every rename
// there fail, the mailer's as well as the run's.
#pragma once

#include <windows.h>

// Opens (making it when missing) the mutex of the directory open as
// directory: its handle, or nullptr with the error left for GetLastError.
// Everyone may wait on it, so a run by hand and a task as SYSTEM share it.
HANDLE OpenDirectoryMutex(HANDLE directory);
