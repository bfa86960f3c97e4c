// The log's name in its directory, for the Windows directory search: a
// listing there tells no file's index, so the search asks whether an entry
// is the log (log_file.h) only when its name, in any letter case, is the
// log's, which with its one link is its only name. Noted by
// report_stream.cpp when the log is opened.
#pragma once

#include <cstddef>

#include "platform/log_file.h"

void NoteLogName(HostLog& log, const wchar_t* name, std::size_t length);

[[nodiscard]] bool IsLogName(const HostLog* log, const wchar_t* name);
