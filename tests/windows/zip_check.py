#!/usr/bin/env python3
"""Checks the Windows zip as a Windows user gets it:

  zip_check.py ZIP LICENSE

one folder holding norkel.exe, norkel.html (the Windows manual page),
README.txt (the Windows sysop's guide) and LICENSE.txt (LICENSE), in the
order of their names, every text file with CR LF line ends; the page and
README.txt tell of Windows and carry nothing of the other host, and
README.txt is plain text that says first what NORKEL does."""
import os
import re
import sys
import zipfile

# Words of the POSIX host that the Windows page must not carry.
POSIX_WORDS = ["cron", "systemd", "NORKEL.LCK", "ACL", "POSIX", "/usr/", "logrotate", "SIGTERM",
               "nohup", "FIFO", "inode", "man norkel", "getopt_long(3)"]
# What README.txt must not carry: Markdown's marks (a heading, code, bold or
# emphasis, a heading underlined), and the building, which is no user's.
MARKDOWN = re.compile(r"^#|`|\*\*|__|^[=-]{3,}\s*$", re.M)
NOT_FOR_USERS = ["Debian", "cmake", "cpack", "mingw", "README.md", "/usr/", "build"]
# README.txt's first lines: its title and the paragraph that says what
# NORKEL does.
FIRST_LINES = 6


def fail(text):
    sys.exit("zip_check: " + text)


def crlf_text(name, data):
    """The text of a file whose every line ends with CR LF."""
    if not data.endswith(b"\r\n"):
        fail("%s does not end with CR LF" % name)
    bare = data.replace(b"\r\n", b"")
    if b"\n" in bare or b"\r" in bare:
        fail("%s has a line end other than CR LF" % name)
    return data.decode("utf-8")


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: zip_check.py ZIP LICENSE")
    archive = zipfile.ZipFile(argv[1])
    folder = os.path.basename(argv[1])[:-len(".zip")]
    names = archive.namelist()
    wanted = sorted(folder + "/" + n for n in ("norkel.exe", "README.txt", "LICENSE.txt",
                                               "norkel.html"))
    if names != wanted:
        fail("%s holds %s, not %s" % (argv[1], names, wanted))
    text = {n: crlf_text(n, archive.read(folder + "/" + n))
            for n in ("README.txt", "LICENSE.txt", "norkel.html")}

    with open(argv[2], "rb") as f:
        if text["LICENSE.txt"] != f.read().decode("utf-8").replace("\n", "\r\n"):
            fail("LICENSE.txt is not LICENSE")

    page = text["norkel.html"]
    # What the page shows, without its markup and entities, each run of
    # blanks and line ends one space.
    shown = " ".join(re.sub(r"&[a-z]+;|&#[0-9]+;", " ", re.sub(r"<[^>]*>", "", page)).split())
    for word in POSIX_WORDS:
        if re.search(r"(?<![A-Za-z])" + re.escape(word) + r"(?![A-Za-z])", shown, re.I):
            fail("norkel.html carries %r" % word)
    for word in ("schtasks /Create", "mutex", "MoveFileEx", "attrib +r", "LICENSE.txt",
                 "sharing violation", "norkel /?"):
        if word not in shown:
            fail("norkel.html does not tell of %r" % word)
    if "@" in shown:
        fail("norkel.html has a variable left unreplaced: %s" % re.findall(r"\S*@\S*", shown))

    readme = text["README.txt"]
    title = readme.split("\r\n")[0]
    if not (title.startswith("NORKEL ") and title.endswith(" for Windows")):
        fail("README.txt does not begin with its title: %r" % readme[:60])
    first = " ".join(readme.split("\r\n")[1:FIRST_LINES])
    for word in ("TIC", "CRC"):
        if not re.search(r"\b%s\b" % word, first):
            fail("README.txt does not name %s in its first lines: %r" % (word, first))
    for part in ("schtasks /Create", "exec \"C:\\\\fido\\\\norkel.exe",
                 "--log=C:\\fido\\log\\norkel.log", "--check", "norkel.html", "LICENSE.txt"):
        if part not in readme:
            fail("README.txt does not tell of %r" % part)
    marks = MARKDOWN.findall(readme)
    if marks:
        fail("README.txt holds Markdown marks: %r" % marks)
    for word in NOT_FOR_USERS:
        if re.search(r"\b" + re.escape(word), readme, re.I):
            fail("README.txt tells of %r" % word)
    print("zip_check: %s holds %s, the text with CR LF line ends" % (argv[1], ", ".join(names)))


if __name__ == "__main__":
    main(sys.argv)
