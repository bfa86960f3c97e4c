// A POSIX descriptor carried as a HostHandle (host_handle.h), and back: the
// one conversion of this realisation.
#pragma once

#include "platform/host_handle.h"

inline int Fd(HostHandle handle) {
  return static_cast<int>(handle);
}
