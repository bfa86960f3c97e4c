#!/usr/bin/env python3
"""Writes a zip again, the same files in one fixed form, so that one commit
gives the same bytes wherever and whenever it is built:

  rewrite_zip.py ZIP EPOCH

The entries are sorted by name and each gets the time EPOCH (seconds since
1970, written as UTC: a zip's times carry no zone), the mode 0755 for a
program and 0644 for any other file, no extra field, and deflate at its
highest level. cpack writes them in the order its scratch folder lists them,
with the files' own times and the builder's user and group."""
import sys
import time
import zipfile

# A zip's times begin in 1980.
EARLIEST = 315532800


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: rewrite_zip.py ZIP EPOCH")
    path, stamp = argv[1], time.gmtime(max(int(argv[2]), EARLIEST))[:6]
    with zipfile.ZipFile(path) as old:
        entries = sorted((info.filename, info.external_attr >> 16, old.read(info))
                         for info in old.infolist())
    with zipfile.ZipFile(path, "w") as new:
        for name, mode, data in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix: the mode is read
            if name.endswith("/"):
                info.external_attr = 0o40755 << 16 | 0x10  # and MS-DOS's directory bit
            else:
                info.external_attr = (0o100755 if mode & 0o111 else 0o100644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
            new.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main(sys.argv)
