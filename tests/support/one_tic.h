// Test support: the smallest inbound that a run rewrites, one TIC file T.TIC
// naming one data file A.ZIP, as the lock and directory tests use it: its
// text before and after the run, and the console of a run through it.
#pragma once

#include <string>

extern const std::string kOldTic;  // T.TIC as it is put there
extern const std::string kNewTic;  // T.TIC as a run leaves it

// Puts A.ZIP and a wrong T.TIC in the directory.
void PutOneWrongTic(const std::string& dir);

// The console of a run through that TIC file, after the banner and any
// waiting line.
std::string OneTicConsole();
