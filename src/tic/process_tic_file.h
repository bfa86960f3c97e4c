// The rewrite of one TIC file through NORKEL.TM!: every CRC line dropped, a
// fresh CRC line after every FILE line, every other line copied byte for byte.
#pragma once

#include "text/short_string.h"

void ProcessTicFile(ShortString ticName);
