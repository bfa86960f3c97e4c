#!/usr/bin/env python3
"""Holds the includes of src/ to the direction of its folders: text at the
bottom, platform (which may use text's pure helpers) beside it, then io, then
checksum and tic, then driver. A file may include headers of its own folder
and of the folders below it. Only the platform's realisations may include the
host's headers: platform/posix/ the C library's and the kernel's,
platform/windows/ Windows's; the portable rest of platform/ and every other
folder neither. The modules that decide (checksum, tic) return facts and
never speak: they include neither the console nor the report. Prints each
include against these rules and exits non-zero when there is one.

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
# What only the driver speaks through.
SPEAKING = {"io/console.h", "io/report.h"}
SILENT = {"checksum", "tic"}
# Headers of the C library and the kernel, and of Windows.
POSIX = re.compile(r"^(unistd|fcntl|dirent|termios|signal|errno|pty|dlfcn|sys/.*|asm/.*|linux/.*)\.h$")
WINDOWS = re.compile(r"^(windows|winbase|winnt|winioctl|winternl|fileapi|handleapi|processenv|"
                     r"consoleapi.*|sddl|aclapi|accctrl|shellapi|io|direct|shlwapi)\.h$",
                     re.IGNORECASE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Which realisation a file of platform/ belongs to, by its subfolder.
REALISATIONS = {"posix": POSIX, "windows": WINDOWS}


def host_rules(folder, rel):
    """The host-header pattern a file may use, and those it may not."""
    parts = rel.split(os.sep)
    if folder == "platform" and len(parts) > 2 and parts[1] in REALISATIONS:
        own = REALISATIONS[parts[1]]
        return own, [p for name, p in REALISATIONS.items() if p is not own]
    return None, list(REALISATIONS.values())


def main(src):
    faults = []
    for folder, below in BELOW.items():
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                path = os.path.join(root, name)
                rel = os.path.relpath(path, src)
                allowed, forbidden = host_rules(folder, rel)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, header = m.groups()
                        where = "%s:%d" % (rel, number)
                        if kind == '"':
                            top = header.split("/")[0]
                            if top in BELOW and top != folder and top not in below:
                                faults.append("%s includes %s, which is above %s/" %
                                              (where, header, folder))
                            if folder in SILENT and header in SPEAKING:
                                faults.append("%s includes %s: %s/ returns facts, and the "
                                              "driver speaks" % (where, header, folder))
                            continue
                        if allowed is not None and allowed.match(header):
                            continue
                        if any(p.match(header) for p in forbidden):
                            faults.append("%s includes <%s>; only the platform's realisation "
                                          "for that host may" % (where, header))
    for fault in faults:
        print(fault)
    print("%d includes against the direction" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
