#!/usr/bin/env python3
"""Holds the includes of src/ to the direction of its folders: text at the
bottom, platform (which may use text's pure helpers) beside it, then io, then
checksum and tic, then driver. A file may include headers of its own folder
and of the folders below it; only platform may include POSIX headers. Prints each include against the order
and exits non-zero when there is one.

  include_direction.py SRC_DIR
"""
import os
import re
import sys

BELOW = {
    "text": set(),
    "platform": {"text"},
    "io": {"text", "platform"},
    "checksum": {"io", "text", "platform"},
    "tic": {"checksum", "io", "text", "platform"},
    "driver": {"tic", "checksum", "io", "text", "platform"},
}
# Headers of the C library and the kernel, which only the platform layer uses.
POSIX = re.compile(r"^(unistd|fcntl|dirent|termios|signal|errno|pty|dlfcn|sys/.*|asm/.*)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def main(src):
    faults = []
    for folder, below in BELOW.items():
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, header = m.groups()
                        where = "%s:%d" % (os.path.relpath(path, src), number)
                        if kind == '"':
                            top = header.split("/")[0]
                            if top in BELOW and top != folder and top not in below:
                                faults.append("%s includes %s, which is above %s/" %
                                              (where, header, folder))
                        elif POSIX.match(header) and folder != "platform":
                            faults.append("%s includes <%s>; only platform/ may" % (where, header))
    for fault in faults:
        print(fault)
    print("%d includes against the direction" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
