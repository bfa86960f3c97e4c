// The Windows side of the run's own files (platform/own_files.h): known by
// their names in the working directory, ASCII letter case aside.
#pragma once

#include <cstddef>

void NoteOwnName(const char* name);
bool IsOwnName(const char* name, std::size_t length);
void ForgetOwnNames();
