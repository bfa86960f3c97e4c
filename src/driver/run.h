// The run: banner, the directory's lock, collection of every TIC name of the
// current directory (in the order the directory search yields them), one
// status line and one ProcessTicFile call per name, the closing line, and the
// exit status: 0, or the code of the first TIC file that could not be
// rewritten.
#pragma once

[[noreturn]] void RunProgram();
