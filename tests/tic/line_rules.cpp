#include "tic/line_rules.h"

const std::vector<LineRule>& LineRules() {
  static const std::vector<LineRule> rules = [] {
    const std::string x589(589, 'x'), d595(595, 'd');
    return std::vector<LineRule>{
        {"CRC lines anywhere", "CRC 1\r\nAREA X\r\ncrc 2\r\n", "AREA X\r\n", ""},
        {"FILE and its old CRC", "FILE A.ZIP\r\nCRC 12345678\r\nDESC d\r\n",
         "FILE A.ZIP\r\nCRC CBF43926\r\nDESC d\r\n", " -> A.ZIP\r"},
        {"several FILE lines, one file twice", "FILE A.ZIP\r\nFILE LZ.ZIP\r\nFILE A.ZIP\r\n",
         "FILE A.ZIP\r\nCRC CBF43926\r\nFILE LZ.ZIP\r\nCRC 0035E80A\r\nFILE A.ZIP\r\nCRC "
         "CBF43926\r\n",
         " -> A.ZIP\r -> LZ.ZIP\r -> A.ZIP\r"},
        {"keys in any case", "file A.ZIP\r\nCrc 1\r\nFiLe A.ZIP\r\ncRC 2\r\n",
         "file A.ZIP\r\nCRC CBF43926\r\nFiLe A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r -> A.ZIP\r"},
        {"longer keys are ordinary", "CRC32 1\r\nCRCS 2\r\nFILES A.ZIP\r\nXFILE A.ZIP\r\n",
         "CRC32 1\r\nCRCS 2\r\nFILES A.ZIP\r\nXFILE A.ZIP\r\n", ""},
        {"leading spaces", "   CRC 5\r\n  FILE A.ZIP\r\n", "  FILE A.ZIP\r\nCRC CBF43926\r\n",
         " -> A.ZIP\r"},
        {"a tab separates words", "FILE\tA.ZIP\r\nCRC\t5\r\n", "FILE\tA.ZIP\r\nCRC CBF43926\r\n",
         " -> A.ZIP\r"},
        {"a CRC key followed only by blanks", "CRC \t \r\nAREA X\r\n", "AREA X\r\n", ""},
        {"a FILE key followed only by blanks names no file", "FILE \t\r\nCRC 1\r\n",
         "FILE \t\r\nCRC 1\r\n", " ->  (not found!)\r\n"},
        // SP.ZIP with two spaces is there; SP.ZIP is not.
        {"blanks after the name are not part of it", "FILE SP.ZIP  \r\nCRC 1\r\n",
         "FILE SP.ZIP  \r\nCRC 1\r\n", " -> SP.ZIP (not found!)\r\n"},
        {"blanks after a name that is there", "FILE A.ZIP \t\r\n",
         "FILE A.ZIP \t\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"further words after the name", "FILE A.ZIP is the check file\r\n",
         "FILE A.ZIP is the check file\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"a name with directories", "FILE sub/B.ZIP\r\n", "FILE sub/B.ZIP\r\nCRC CBF43926\r\n",
         " -> sub/B.ZIP\r"},
        {"an empty data file", "FILE EMPTY.ZIP\r\n", "FILE EMPTY.ZIP\r\nCRC 00000000\r\n",
         " -> EMPTY.ZIP\r"},
        // A payload still to come: the sender's CRC line stays for the tosser to check.
        {"a missing data file", "FILE NOPE.ZIP\r\nCrc 1\r\n", "FILE NOPE.ZIP\r\nCrc 1\r\n",
         " -> NOPE.ZIP (not found!)\r\n"},
        {"a missing data file beside a present one",
         "FILE A.ZIP\r\nFILE NOPE.ZIP\r\nFILE LZ.ZIP\r\n",
         "FILE A.ZIP\r\nFILE NOPE.ZIP\r\nFILE LZ.ZIP\r\n",
         " -> A.ZIP\r -> NOPE.ZIP (not found!)\r\n -> LZ.ZIP\r"},
        {"FILE without a name", "FILE\r\n", "FILE\r\n", " ->  (not found!)\r\n"},
        {"a name holding NUL", std::string("FILE A\0.ZIP\r\n", 13),
         std::string("FILE A\0.ZIP\r\n", 13), " -> A .ZIP (not found!)\r\n"},
        {"an absolute name", "FILE /etc/passwd\r\nCRC 1\r\n", "FILE /etc/passwd\r\nCRC 1\r\n",
         " -> /etc/passwd (not found!)\r\n"},
        {"a name climbing out", "FILE ../x\r\n", "FILE ../x\r\n", " -> ../x (not found!)\r\n"},
        {"a name climbing back in", "FILE sub/../A.ZIP\r\n",
         "FILE sub/../A.ZIP\r\nCRC CBF43926\r\n", " -> sub/../A.ZIP\r"},
        // Dots are taken away by the name's text, whatever its directories are.
        {"a name through a directory that is not there", "FILE nope/./../A.ZIP\r\n",
         "FILE nope/./../A.ZIP\r\nCRC CBF43926\r\n", " -> nope/./../A.ZIP\r"},
        // After a missing payload the TIC is kept: later names are only shown.
        {"names after a missing one are not looked up", "FILE NOPE\r\nFILE A.ZIP\r\nFILE ../x\r\n",
         "FILE NOPE\r\nFILE A.ZIP\r\nFILE ../x\r\n",
         " -> NOPE (not found!)\r\n -> A.ZIP\r -> ../x\r"},
        // It names no file, and is shown as its first 255 bytes.
        {"a name longer than 255 bytes", "FILE " + std::string(260, 'n') + "\r\n",
         "FILE " + std::string(260, 'n') + "\r\n",
         " -> " + std::string(255, 'n') + "...(260 bytes) (not found!)\r\n"},
        {"a name of 250 bytes and blanks past the first 255",
         "FILE " + std::string(250, 'n') + "   \r\n",
         "FILE " + std::string(250, 'n') + "   \r\nCRC CBF43926\r\n",
         " -> " + std::string(250, 'n') + "\r"},
        {"a CRC line after a piece of blanks", std::string(300, ' ') + "CRC 12345678\r\nAREA X\r\n",
         "AREA X\r\n", ""},
        {"a FILE line after a piece of blanks", std::string(300, ' ') + "File A.ZIP\r\n",
         std::string(300, ' ') + "File A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"a name and, far behind it, more words", "File A.ZIP" + std::string(250, ' ') + "Y\r\n",
         "File A.ZIP" + std::string(250, ' ') + "Y\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"a name that ends where the first 255 bytes end",
         "FILE " + std::string(250, 'n') + " more\r\n",
         "FILE " + std::string(250, 'n') + " more\r\nCRC CBF43926\r\n",
         " -> " + std::string(250, 'n') + "\r"},
        // Without CRC lines to drop, nothing is to change: its line ends stay.
        {"mixed line ends, last line without end", "A\rB\r\nC\nD\r\r\nE\n\rF",
         "A\rB\r\nC\nD\r\r\nE\n\rF", ""},
        {"mixed line ends and a CRC line", "A\rB\r\nCRC 1\nD\r\r\nE\n\rF",
         "A\r\nB\r\nD\r\n\r\nE\r\n\r\nF\r\n", ""},
        // A TIC file whose claims are true is left as it came, whatever its form.
        {"already right: kept as it is", "AREA X\r\nFILE A.ZIP\r\nCRC CBF43926\r\nDESC d\r\n",
         "AREA X\r\nFILE A.ZIP\r\nCRC CBF43926\r\nDESC d\r\n", " -> A.ZIP\r"},
        {"right as a tosser writes it, Crc after Size",
         "Area TEST\r\nFile A.ZIP\r\nDesc d\r\nSize 9\r\nCrc CBF43926\r\nPath 2:1/1\r\n",
         "Area TEST\r\nFile A.ZIP\r\nDesc d\r\nSize 9\r\nCrc CBF43926\r\nPath 2:1/1\r\n",
         " -> A.ZIP\r"},
        {"right with LF line ends and lower-case digits", "File A.ZIP\nCrc cbf43926\n",
         "File A.ZIP\nCrc cbf43926\n", " -> A.ZIP\r"},
        {"right with lone CR line ends and cRc", "File LZ.ZIP\rcRc 0035e80A\r",
         "File LZ.ZIP\rcRc 0035e80A\r", " -> LZ.ZIP\r"},
        {"right with the CRC line before the FILE line, a tab in it",
         "CRC\tCBF43926\r\nFILE A.ZIP\r\n", "CRC\tCBF43926\r\nFILE A.ZIP\r\n", " -> A.ZIP\r"},
        {"right without a line end after the last line", "FILE A.ZIP\r\nCRC CBF43926",
         "FILE A.ZIP\r\nCRC CBF43926", " -> A.ZIP\r"},
        {"right with one 0x1A as its last byte", "FILE A.ZIP\r\nCRC CBF43926\r\n\x1a",
         "FILE A.ZIP\r\nCRC CBF43926\r\n\x1a", " -> A.ZIP\r"},
        {"right but for its short CRC form", "FILE LZ.ZIP\r\nCRC 35E80A\r\n",
         "FILE LZ.ZIP\r\nCRC 0035E80A\r\n", " -> LZ.ZIP\r"},
        {"right but for seven digits", "FILE LZ.ZIP\nCRC 035E80A\n",
         "FILE LZ.ZIP\r\nCRC 0035E80A\r\n", " -> LZ.ZIP\r"},
        {"two CRC lines of the true value", "FILE A.ZIP\nCRC CBF43926\nCRC CBF43926\n",
         "FILE A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"a third word on the CRC line", "FILE A.ZIP\nCRC CBF43926 x\n",
         "FILE A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"text after the 0x1A", "FILE A.ZIP\nCRC CBF43926\n\x1a\x1a",
         "FILE A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"one FILE line right, one without a CRC line", "FILE A.ZIP\nCRC CBF43926\nFILE LZ.ZIP\n",
         "FILE A.ZIP\r\nCRC CBF43926\r\nFILE LZ.ZIP\r\nCRC 0035E80A\r\n",
         " -> A.ZIP\r -> LZ.ZIP\r"},
        {"0x1A ends the text", "AREA X\r\nDESC y\x1a rest\r\nFILE A.ZIP\r\n",
         "AREA X\r\nDESC y\r\n", ""},
        {"0x1A first",
         "\x1a"
         "FILE A.ZIP\r\n",
         "", ""},
        {"an empty TIC file", "", "", ""},
        {"LF-only file", "Area X\nFile A.ZIP\nCrc 1\n", "Area X\r\nFile A.ZIP\r\nCRC CBF43926\r\n",
         " -> A.ZIP\r"},
        {"LF-only file beginning with a CRC line", "Crc 1234\nFile A.ZIP\nDesc d\n",
         "File A.ZIP\r\nCRC CBF43926\r\nDesc d\r\n", " -> A.ZIP\r"},
        {"CR-only file", "File A.ZIP\rCrc 1\rDesc d\r", "File A.ZIP\r\nCRC CBF43926\r\nDesc d\r\n",
         " -> A.ZIP\r"},
        {"a 600-byte line", "DESC " + d595 + "\r\nFILE A.ZIP\r\n",
         "DESC " + d595 + "\r\nFILE A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"a 600-byte FILE line", "FILE A.ZIP " + x589 + "\r\n",
         "FILE A.ZIP " + x589 + "\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"a 600-byte CRC line", "CRC " + std::string(596, '0') + "\r\nAREA X\r\n", "AREA X\r\n",
         ""},
        // A.ZIP holds 9 bytes. A payload of another size is not the sender's
        // whole file: the TIC file waits as for a missing one.
        {"a Size line that agrees", "FILE A.ZIP\r\nSIZE 9\r\nCRC 1\r\n",
         "FILE A.ZIP\r\nCRC CBF43926\r\nSIZE 9\r\n", " -> A.ZIP\r"},
        {"a Size line giving more than the payload has", "FILE A.ZIP\r\nSize 12\r\nCRC 1\r\n",
         "FILE A.ZIP\r\nSize 12\r\nCRC 1\r\n", " -> A.ZIP (size differs!)\r\n"},
        {"a Size line giving less", "File A.ZIP\nSize 8\n", "File A.ZIP\nSize 8\n",
         " -> A.ZIP (size differs!)\r\n"},
        {"leading zeros in a Size line", "SIZE 0009\r\nFILE A.ZIP\r\n",
         "SIZE 0009\r\nFILE A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
        {"a Size line before every FILE line belongs to the first", "Size 12\r\nFile A.ZIP\r\n",
         "Size 12\r\nFile A.ZIP\r\n", " -> A.ZIP (size differs!)\r\n"},
        {"each FILE line its own Size lines",
         "File A.ZIP\r\nSize 9\r\nFile LZ.ZIP\r\nSize 4\r\nSize 4\r\n",
         "File A.ZIP\r\nCRC CBF43926\r\nSize 9\r\nFile LZ.ZIP\r\nCRC 0035E80A\r\nSize 4\r\nSize "
         "4\r\n",
         " -> A.ZIP\r -> LZ.ZIP\r"},
        {"every Size line of a FILE line must agree",
         "File A.ZIP\r\nSize 9\r\nSize 10\r\nFile LZ.ZIP\r\n",
         "File A.ZIP\r\nSize 9\r\nSize 10\r\nFile LZ.ZIP\r\n",
         " -> A.ZIP (size differs!)\r\n -> LZ.ZIP\r"},
        {"Size lines that are no number are ordinary lines",
         "File A.ZIP\r\nSize 9k\r\nSize\r\nSize " + std::string(21, '1') + "\r\n",
         "File A.ZIP\r\nCRC CBF43926\r\nSize 9k\r\nSize\r\nSize " + std::string(21, '1') + "\r\n",
         " -> A.ZIP\r"},
        {"a size past every file's", "File A.ZIP\r\nSize 18446744073709551625\r\n",
         "File A.ZIP\r\nSize 18446744073709551625\r\n", " -> A.ZIP (size differs!)\r\n"},
        {"a Size line of a missing payload", "File NOPE\r\nSize 1\r\n", "File NOPE\r\nSize 1\r\n",
         " -> NOPE (not found!)\r\n"},
    };
  }();
  return rules;
}

const std::vector<LineRuleFile>& LineRuleFiles() {
  static const std::vector<LineRuleFile> files = {
      {"A.ZIP", "123456789", 0xCBF43926},
      {"EMPTY.ZIP", "", 0},
      {"LZ.ZIP", "lz16", 0x0035E80A},  // eight digits, leading zeros kept
      // What a cut-off name would find.
      {std::string(250, 'n'), "123456789", 0xCBF43926},
      {"SP.ZIP  ", "123456789", 0xCBF43926},  // a name with trailing spaces
      {"sub/B.ZIP", "123456789", 0xCBF43926},
  };
  return files;
}

// Works on its own copy and replaces byte for byte, so the length stays the same. Text already
// converted passes through unchanged, which lets a test apply it to the model's output and to a
// row alike: "A\0.ZIP" and "A .ZIP" both give "A .ZIP".
std::string AsShown(std::string console) {
  for (char& c : console) {
    if (c == 0) c = ' ';
  }
  return console;
}
