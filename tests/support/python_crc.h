// Test support: CRC-32 values as computed by python3's zlib, an
// implementation independent of ours, as the eight upper-case hexadecimal
// digits of a CRC line. Tests that use them need PythonMissing() (needs.h).
#pragma once

#include <string>
#include <vector>

std::string PythonCrcHex(const std::string& path);
// As PythonCrcHex for many files, in one python3 start.
std::vector<std::string> PythonCrcHexes(const std::vector<std::string>& paths);
