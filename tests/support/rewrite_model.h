// Test support: the rewrite of one TIC file as the manual page's rules give
// it ("What a run does", "Renamed copies" and "Size lines" of DESCRIPTION,
// NOTES on line ends, REPORT LINES), written from the page and not from the
// program, so that the tests hold the program to the page: the text the TIC
// file holds after a run, what its status line shows after "Found: NAME",
// and the verdict of its report line. Where the two disagree, the page is
// right.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The data file a FILE line names: its CRC-32 and its size.
struct ModelFile {
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// The data file a FILE line names, or nothing when the name finds no file.
using ModelLookup = std::function<std::optional<ModelFile>(const std::string& name)>;

// The names, as a FILE line would give them, of the files a mailer may have
// stored as copies of the one a FILE line names, in the order they are
// taken: the manual page's renamed copies.
using ModelCopies = std::function<std::vector<std::string>(const std::string& name)>;

struct ModelRewrite {
  bool kept = false;  // left as it is: its claims true, or a data file still to come, of
                      // another size than a Size line gives or not the sender's
  std::string text;   // what the TIC file holds after the run
  // The status line after "Found: NAME": for each FILE line " -> " and its
  // data name, then CR, or " (not found!)" (" (size differs!)") CR LF for
  // the first one missing (of another size; not the sender's, whose copy is
  // there: " (renamed copy!)").
  // Names are given as their bytes (the console shows their glyphs).
  std::string console;
  // The verdict of its report line after a run ("FIXED ...", "MISSING ...");
  // empty when a run reports nothing, for a TIC file already right. Its
  // lists are whole: a verdict too long for a line is not modelled.
  std::string verdict;
};

ModelRewrite ModelOfRewrite(const std::string& tic, const ModelLookup& lookup,
                            const ModelCopies& copies = {});

// The data files of dir as a FILE line finds them: a name as written, or
// else, component by component, the one entry that differs from it only in
// ASCII letter case; regular files only, and never outside dir (not by an
// absolute name, nor by "..", nor through a symbolic link, which is followed
// only where it stays inside all the way). The file's CRC is BitwiseCrc's.
ModelLookup LookupIn(const std::string& dir);

// The renamed copies of a FILE line's file in dir: the entries of its
// folder, found as LookupIn finds folders, whose names are NAME.N (N one to
// five digits) or NAME with one to three of its extension's last characters
// replaced by letters or digits, letter case aside; the first by ascending
// N, then the others in byte order.
ModelCopies CopiesIn(const std::string& dir);

// CRC-32 bit by bit, independent of the program's tables and kernels.
std::uint32_t BitwiseCrc(const std::string& bytes);
