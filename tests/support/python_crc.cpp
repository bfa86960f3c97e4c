/*
 * Passes all paths to one python3 process through the shell and reads back one line per file, in
 * the order given.
 */
#include "support/python_crc.h"

#include <cstdio>

std::string PythonCrcHex(const std::string& path) {
  std::vector<std::string> hexes = PythonCrcHexes({path});
  return hexes.empty() ? "<python3 gave nothing>" : hexes[0];
}

std::vector<std::string> PythonCrcHexes(const std::vector<std::string>& paths) {
  std::string cmd =
      "python3 -c 'import sys,zlib\nfor p in sys.argv[1:]: "
      "print(\"%08X\" % zlib.crc32(open(p,\"rb\").read()))'";
  for (const std::string& p : paths) cmd += " '" + p + "'";
  std::vector<std::string> hexes;
  FILE* p = popen(cmd.c_str(), "r");
  // The result can be shorter than paths: empty here, or cut off where Python stops at a file it
  // cannot open.
  if (p == nullptr) return hexes;
  char buf[64] = {};
  while (fgets(buf, sizeof buf, p) != nullptr) {
    std::string line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    hexes.push_back(line);
  }
  pclose(p);
  return hexes;
}
