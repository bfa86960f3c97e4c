// The Windows side of the run's own files (platform/own_files.h): known by
// their names in the working directory, ASCII letter case aside, kept in the
// directory's facts.
#pragma once

#include <cstddef>

#include "platform/current_directory.h"

void NoteOwnName(HostDirectory& directory, const char* name);
[[nodiscard]] bool IsOwnName(const HostDirectory& directory, const char* name, std::size_t length);
void ForgetOwnNames(HostDirectory& directory);
