#!/usr/bin/env python3
"""norkel.exe end to end under wine. Each test makes scratch directories,
runs the program the way a scheduled task or a mailer runs it (in a session
of its own, no standard input, standard output and error captured) and
looks at what it wrote and what it left. The wine prefix, WINEDEBUG and the
one wineserver every run shares come from scripts/windows-test.

  e2e.py --classes
  e2e.py NORKEL_EXE HELPER_EXE LINUX_NORKEL [CLASS]...

The first form names the test classes, one a line, for ctest to run each as
a test of its own. HELPER_EXE is tests/windows/wine_helper.cpp built for
Windows; LINUX_NORKEL the Linux build, whose console bytes the Windows
build's must equal ("" for none: those tests are skipped). The exit status is
77 when every test run was skipped.
"""
import os
import pty
import random
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

NORKEL = HELPER = LINUX = None
STRACE = shutil.which("strace")

SQUARE = "\u25a0"
CLOSING = b"\n\r\r\n"
WAITING = b"Waiting for another NORKEL run in this directory."
CHECK = b"123456789"  # CRC-32 CBF43926
LZ16 = b"lz16"  # CRC-32 0035E80A
WRONG_TIC = b"Area X\r\nFile A.ZIP\r\nCrc 1\r\n"
FIXED_TIC = b"Area X\r\nFile A.ZIP\r\nCRC CBF43926\r\n"
FIXED_LINE = "FIXED A.ZIP CBF43926 (old 1)"
BIG_SIZE = 1 << 30


def windows_path(path):
    """The path as wine names it: drive Z: is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def crc_hex(data):
    return "%08X" % zlib.crc32(data)


def escaped(text):
    """A TIC file's name as the path of a report line writes it: \\xHH for
    every byte outside printable ASCII and for the backslash."""
    return "".join(chr(b) if 0x20 <= b <= 0x7E and b != 0x5C else "\\x%02X" % b
                   for b in text.encode("cp437"))


def lines(data, end=b"\r\n"):
    """The lines of a log or of the report on standard output, as text
    without their ends; each must end with end (on Windows CR LF) and hold
    no other CR or LF."""
    parts = data.split(end)
    if parts.pop() != b"" or any(b"\r" in p or b"\n" in p for p in parts):
        raise AssertionError("a line does not end with %r: %r" % (end, data[-80:]))
    return [p.decode() for p in parts]


def shown(name):
    """A data name as a report line writes it: escaped, and \\xHH for commas
    and parentheses too, and for the first byte of "size", "none" and "-"."""
    word = name in ("size", "none", "-")
    return "".join("\\x%02X" % ord(c) if c in ",()" or (word and i == 0) else escaped(c)
                   for i, c in enumerate(name))


def status_line(name):
    return " " * 79 + "\r" + "Found: " + name.ljust(12)


class Scratch:
    """A directory of its own under TMPDIR, removed with all it holds."""

    def __init__(self, path=None):
        if path is None:
            path = tempfile.mkdtemp(prefix="norkel-wine-")
        os.makedirs(path, exist_ok=True)
        self.path = path

    def join(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        path = self.join(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, name):
        with open(self.join(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.join(name))

    def remove(self):
        for root, dirs, _ in os.walk(self.path):
            for d in dirs:
                if not os.path.islink(os.path.join(root, d)):
                    os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(self.path, ignore_errors=True)


class Run:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err

    def console(self):
        """The console bytes after the banner, whose notice line is ours to word."""
        end = self.err.index(CLOSING) + len(CLOSING)
        return self.err[end:]

    def report(self):
        """The report lines of standard output, sorted."""
        return sorted(lines(self.out))


def run(directory, *args, program=None, env=None, wrapper=()):
    """A run of norkel.exe, or of the Linux build given as program; wrapper
    is a command that starts it (setpriv, say)."""
    command = [*wrapper, *([program, *args] if program else ["wine", NORKEL, *args])]
    p = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                       start_new_session=True, env=env, timeout=300)
    return Run(p.returncode, p.stdout, p.stderr)


def start(directory, out, err, *args):
    return subprocess.Popen(["wine", NORKEL, *args], cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=out, stderr=err, start_new_session=True)


class Stopped:
    """A run of norkel.exe under strace, which stops it (SIGSTOP) at the call
    its injection names ("read:signal=SIGSTOP:when=2", the second read),
    counting only the calls made on the paths given, if any: the test acts
    while the run stands there, the same on every machine, and then lets it
    go on."""

    def __init__(self, test, directory, out, err, injection, paths=(), args=()):
        if STRACE is None:
            test.skipTest("strace is not installed: the test stops the run with it")
        self.log = test.scratch().join("strace.log")
        command = [STRACE, "-f", "-o", self.log, "-e", "trace=" + injection.split(":")[0],
                   "-e", "inject=" + injection]
        for path in paths:
            command += ["-P", os.path.realpath(path)]
        self.process = subprocess.Popen(command + ["wine", NORKEL, *args], cwd=directory,
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                        start_new_session=True)
        test.addCleanup(self.kill)

    def text(self):
        try:
            with open(self.log) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stops(self):
        """How often the run has stood still: a thread that took SIGSTOP and
        then stopped (wine's other threads stop with it)."""
        signalled, count = set(), 0
        for line in self.text().splitlines():
            pid = line.split(" ", 1)[0]
            if " --- SIGSTOP {" in line:
                signalled.add(pid)
            elif "--- stopped by SIGSTOP ---" in line and pid in signalled:
                signalled.discard(pid)
                count += 1
        return count

    def wait_until_stopped(self):
        """Whether the run came to stand still; False when it ended first."""
        while self.process.poll() is None:
            if self.stops() > 0:
                return True
            time.sleep(0.001)
        return self.stops() > 0

    def signal(self, sig):
        """To the program's process, whose calls the log shows, not to strace."""
        for line in self.text().splitlines():
            number, _, rest = line.partition(" ")
            if not rest.lstrip().startswith(("---", "+++")):
                os.kill(int(number), sig)
                return
        raise AssertionError("strace logged no call of the run")

    def finish(self, timeout=120):
        """Lets the run go on and returns its status: SIGCONT to its group
        (strace and the program) again until it ends, since one sent while
        strace still carries the stop to the run is lost."""
        deadline = time.monotonic() + timeout
        while True:
            os.killpg(self.process.pid, signal.SIGCONT)
            try:
                return self.process.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    raise AssertionError("the run did not end once let go")

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def wait_for_text(path, text, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path, "rb") as f:
            if text in f.read():
                return
        time.sleep(0.01)
    raise AssertionError("no %r in %s" % (text, path))


def make_big(directory):
    """A sparse data file of many blocks, whose CRC takes a second or so,
    named by TIC files with a wrong CRC line; returns its CRC."""
    with open(os.path.join(directory, "BIG.DAT"), "wb") as f:
        f.truncate(BIG_SIZE)
    for i in range(3):
        with open(os.path.join(directory, "S%d.TIC" % i), "wb") as f:
            f.write(b"File BIG.DAT\r\nCrc 1\r\n")
    crc, zeros = 0, bytes(1 << 24)
    for _ in range(BIG_SIZE // len(zeros)):
        crc = zlib.crc32(zeros, crc)
    return "%08X" % crc


def make_socket(path):
    """A Unix socket bound at path and let go of: its file stays. The
    directory is named through a descriptor, since a socket's address holds
    about a hundred bytes."""
    directory = os.open(os.path.dirname(path), os.O_PATH | os.O_DIRECTORY)
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.bind("/proc/self/fd/%d/%s" % (directory, os.path.basename(path)))
    finally:
        os.close(directory)


def helper(directory, *args):
    """What the helper writes, its run checked."""
    p = subprocess.run(["wine", HELPER, *args], cwd=directory, stdin=subprocess.DEVNULL,
                       capture_output=True, start_new_session=True, timeout=60, check=True)
    return p.stdout.decode().strip()


class Held:
    """The helper holding a file (hold), the directory's lock (lock) or the
    directory, denying others the adding of files (deny)."""

    def __init__(self, directory, what, name):
        self.holder = subprocess.Popen(["wine", HELPER, what, name], cwd=directory,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       start_new_session=True)

    def __enter__(self):
        if self.holder.stdout.readline().strip() != b"held":
            self.release()
            raise AssertionError("the helper holds nothing")
        return self

    def release(self):
        self.holder.stdin.close()
        self.holder.wait(timeout=60)

    def __exit__(self, *_):
        if self.holder.poll() is None:
            self.release()


class ScratchTest(unittest.TestCase):
    def scratch(self):
        s = Scratch()
        self.addCleanup(s.remove)
        return s


class LineRules(ScratchTest):
    # (what, the TIC file, the TIC file after the run)
    CASES = [
        ("a wrong CRC line replaced", WRONG_TIC, FIXED_TIC),
        ("a CRC line added", b"FILE A.ZIP\r\nDesc d\r\n", b"FILE A.ZIP\r\nCRC CBF43926\r\nDesc d\r\n"),
        ("every old CRC line dropped", b"CRC 9\r\nFile A.ZIP\r\ncrc 1\r\nCRC\r\n",
         b"File A.ZIP\r\nCRC CBF43926\r\n"),
        ("LF and CR line ends become CR LF", b"File A.ZIP\nArea X\rDesc\r\n",
         b"File A.ZIP\r\nCRC CBF43926\r\nArea X\r\nDesc\r\n"),
        ("blanks separate words", b"  FILE\tA.ZIP  \r\n", b"  FILE\tA.ZIP  \r\nCRC CBF43926\r\n"),
        ("the text ends at 0x1A", b"File A.ZIP\r\n\x1aCRC 1\r\n", b"File A.ZIP\r\nCRC CBF43926\r\n"),
        ("two FILE lines", b"File A.ZIP\r\nFile B.ZIP\r\nCrc 1\r\n",
         b"File A.ZIP\r\nCRC CBF43926\r\nFile B.ZIP\r\nCRC 0035E80A\r\n"),
        ("a line longer than 255 bytes copied whole", b"Desc " + b"x" * 600 + b"\r\nFile A.ZIP\r\n",
         b"Desc " + b"x" * 600 + b"\r\nFile A.ZIP\r\nCRC CBF43926\r\n"),
        ("no FILE line", b"Area X\r\nCRC 1\r\n", b"Area X\r\n"),
        ("already right", FIXED_TIC, FIXED_TIC),
    ]

    def test_each_rule(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        d.write("B.ZIP", LZ16)
        for i, (_, tic, _) in enumerate(self.CASES):
            d.write("T%d.TIC" % i, tic)
        right = "T%d.TIC" % (len(self.CASES) - 1)
        before = os.stat(d.join(right))
        r = run(d.path, "--log=-")
        self.assertEqual(r.status, 0, r.err)
        for i, (what, _, after) in enumerate(self.CASES):
            self.assertEqual(d.read("T%d.TIC" % i), after, what)
        after = os.stat(d.join(right))
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns),
                         "a TIC file already right is not touched")
        self.assertFalse(d.exists("NORKEL.TM!"))
        self.assertEqual(len(r.report()), len(self.CASES) - 1, "a line for each one rewritten")


class Claims(ScratchTest):
    """A TIC file whose claims are true stays as it came, whatever its form;
    a CRC line that names a renamed copy is kept; no TIC file is a payload,
    so one that names itself or another settles, and none is held open as a
    payload when it is to be replaced."""

    def test_true_claims_in_any_form_stay_as_they_came(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        forms = [b"File A.ZIP\nCrc cbf43926\n", b"File A.ZIP\rcRc CBF43926\r",
                 b"Crc\tCBF43926\r\nFile A.ZIP", b"File A.ZIP\r\nCRC CBF43926\r\n\x1a"]
        for i, tic in enumerate(forms):
            d.write("T%d.TIC" % i, tic)
        before = [os.stat(d.join("T%d.TIC" % i)) for i in range(len(forms))]
        check = run(d.path, "--check")
        self.assertEqual((check.status, check.report()),
                         (0, ["T%d.TIC: OK" % i for i in range(len(forms))]))
        r = run(d.path, "--log=-")
        self.assertEqual((r.status, r.out), (0, b""))
        for i, tic in enumerate(forms):
            after = os.stat(d.join("T%d.TIC" % i))
            self.assertEqual(d.read("T%d.TIC" % i), tic)
            self.assertEqual((after.st_ino, after.st_mtime_ns),
                             (before[i].st_ino, before[i].st_mtime_ns))

    def test_a_crc_line_naming_a_renamed_copy_is_kept(self):
        d = self.scratch()
        d.write("NODELIST.Z23", b"o" * 3000)
        d.write("NODELIST.Z23.1", b"n" * 3000)
        d.write("NODEDIFF.A34", b"o" * 3000)
        d.write("nodediff.a3z", b"n" * 3000)
        claim = b"Size 3000\r\nCrc %s\r\n" % crc_hex(b"n" * 3000).encode()
        d.write("A.TIC", b"File NODELIST.Z23\r\n" + claim)
        d.write("B.TIC", b"File NODEDIFF.A34\r\n" + claim)
        lines = ["A.TIC: RENAMED NODELIST.Z23 NODELIST.Z23.1",
                 "B.TIC: RENAMED NODEDIFF.A34 nodediff.a3z"]
        check = run(d.path, "--check")
        self.assertEqual((check.status, check.report()), (0, lines))
        r = run(d.path, "--log=-")
        self.assertEqual((r.status, r.report()), (0, lines))
        self.assertEqual(r.console(), (status_line("A.TIC") + " -> NODELIST.Z23 (renamed copy!)\r\n"
                                       + status_line("B.TIC") + " -> NODEDIFF.A34 (renamed copy!)"
                                       "\r\n").encode() + CLOSING)
        self.assertEqual(d.read("A.TIC"), b"File NODELIST.Z23\r\n" + claim)
        self.assertEqual(d.read("B.TIC"), b"File NODEDIFF.A34\r\n" + claim)

    def test_tic_files_are_no_payloads(self):
        d = self.scratch()
        d.write("A.TIC", b"File A.TIC\r\nCrc 1\r\n")
        d.write("B.TIC", b"File a.tic\r\nCrc 1\r\n")
        d.write("C.TIC", WRONG_TIC)
        d.write("D.TIC", b"File C.TIC\r\nCrc 1\r\n")
        d.write("A.ZIP", CHECK)
        for _ in range(2):
            r = run(d.path, "--log=-")
            self.assertEqual(r.status, 0, r.err)
            self.assertEqual([line for line in r.report() if "MISSING" in line],
                             ["A.TIC: MISSING A.TIC", "B.TIC: MISSING a.tic",
                              "D.TIC: MISSING C.TIC"])
        self.assertEqual(d.read("A.TIC"), b"File A.TIC\r\nCrc 1\r\n")
        self.assertEqual(d.read("C.TIC"), FIXED_TIC)
        self.assertFalse(d.exists("NORKEL.TM!"))


class Payloads(ScratchTest):
    SIZES = [0, 1, 127, 128, 129, 4095, 61999, 62000, 62001, 124001, 1 << 20,
             3 * 1024 * 1024 + 17]

    def test_crcs_across_sizes_equal_zlibs(self):
        d = self.scratch()
        rng = random.Random(20)
        expected = {}
        for size in self.SIZES:
            data = rng.randbytes(size)
            d.write("D%d.BIN" % size, data)
            d.write("P%d.TIC" % size, b"File D%d.BIN\r\nCrc 0\r\n" % size)
            expected[size] = crc_hex(data)
        r = run(d.path, "-q")
        self.assertEqual((r.status, r.err), (0, b""))
        for size in self.SIZES:
            self.assertEqual(d.read("P%d.TIC" % size),
                             b"File D%d.BIN\r\nCRC %s\r\n" % (size, expected[size].encode()), size)


class DataNames(ScratchTest):
    def test_which_names_find_their_file(self):
        top = self.scratch()
        top.write("OUT.ZIP", CHECK)
        d = Scratch(top.join("in"))
        d.write("A.ZIP", CHECK)
        d.write("NODELIST.Z23", CHECK)
        d.write("sub/A.ZIP", CHECK)
        # Files Windows software could not name as written.
        for planted in ("con.zip", "A.ZIP.", "a:b"):
            d.write(planted, CHECK)
        os.symlink("A.ZIP", d.join("IN"))
        os.symlink("sub", d.join("SUBLINK"))
        os.symlink("../OUT.ZIP", d.join("LEAK"))
        os.symlink("..", d.join("UP"))
        make_socket(d.join("S.DAT"))
        # Names that make paths longer than MAX_PATH.
        d.write("D" * 250, CHECK)
        os.symlink("../OUT.ZIP", d.join("E" * 250))
        out = top.join("OUT.ZIP")
        # Dots are taken away by the name's text first, as on Linux: what
        # stands on the way does not matter, and climbing out at any step
        # finds nothing, even to come back in.
        found = ["A.ZIP", "nodelist.z23", "sub\\A.ZIP", "sub/A.ZIP", "IN", "SUBLINK\\A.ZIP",
                 "D" * 250, "sub\\..\\A.ZIP", "sub/../A.ZIP", ".\\A.ZIP", "nope\\..\\A.ZIP",
                 "UP\\..\\sub\\.\\A.ZIP"]
        missing = [
            "NOPE.ZIP", windows_path(out), "Z:OUT.ZIP", "Z:A.ZIP", "\\\\server\\share\\A.ZIP",
            "\\\\?\\" + windows_path(out), "\\\\.\\NUL", out, out.replace("/", "\\"),
            "..\\OUT.ZIP", "../OUT.ZIP", "..\\in\\A.ZIP", "sub\\..\\..\\OUT.ZIP",
            "Z:\\..\\A.ZIP", "CON\\..\\A.ZIP", "CON", "con.zip", "NUL", "COM1", "LPT1.ZIP",
            "AUX", "A.ZIP.", "a:b", "A.ZIP:stream", "LEAK", "UP\\OUT.ZIP", "A\x7fB", "E" * 250,
            "S.DAT",
        ]
        names = found + missing
        for i, name in enumerate(names):
            d.write("N%02d.TIC" % i, b"File " + name.encode("cp437") + b"\r\nCrc 1\r\n")
        r = run(d.path, "--log=-")
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(r.report(), sorted(
            "N%02d.TIC: %s" % (i, "FIXED %s CBF43926 (old 1)" % shown(name) if name in found
                               else "MISSING " + shown(name)) for i, name in enumerate(names)))
        for i, name in enumerate(missing, len(found)):
            self.assertEqual(d.read("N%02d.TIC" % i), b"File " + name.encode("cp437") +
                             b"\r\nCrc 1\r\n", "kept as it is: " + name)


class TicNames(ScratchTest):
    def test_which_tic_files_are_taken(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        # The longest name makes a path longer than MAX_PATH.
        taken = ["A.TIC", "lower.tic", "caf\u00e9.TIC", "L" * 251 + ".TIC"]
        # Outside code page 437, hidden, another extension (though its short
        # name matches), names Win32 could not open, a device's name.
        passed_over = ["\u20ac.TIC", ".HIDDEN.TIC", "X.TICKET", "a:b.TIC", "q?.TIC", "CON.TIC"]
        for name in taken + passed_over:
            d.write(name, WRONG_TIC)
        os.mkdir(d.join("SUB.TIC"))
        os.symlink("A.TIC", d.join("LINK.TIC"))
        r = run(d.path, "--log=-")
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(r.report(), sorted("%s: %s" % (escaped(n), FIXED_LINE) for n in taken))
        for name in taken:
            self.assertEqual(d.read(name), FIXED_TIC, name)
            if len(name) < 60:  # a longer one's status line wraps
                self.assertIn(("\rFound: " + name.ljust(12)).encode(), r.console())
        for name in passed_over:
            self.assertEqual(d.read(name), WRONG_TIC, name)
        self.assertTrue(os.path.islink(d.join("LINK.TIC")), "a link is left as it is")


class Planted(ScratchTest):
    def plant(self, what):
        """A directory whose TIC file is wrong, with what at NORKEL.TM!; and a
        file elsewhere that a link there leads to."""
        d = self.scratch()
        elsewhere = self.scratch()
        secret = elsewhere.write("secret", b"do not touch")
        d.write("A.ZIP", CHECK)
        d.write("A.TIC", WRONG_TIC)
        tmp = d.join("NORKEL.TM!")
        if what == "directory":
            os.mkdir(tmp)
        elif what == "link":
            os.symlink(secret, tmp)
        elif what == "link to nothing":
            os.symlink(elsewhere.join("nothing"), tmp)
        elif what == "file in lower case":
            d.write("norkel.tm!", b"old")
        else:
            d.write("NORKEL.TM!", b"old")
            if what == "read-only file":
                os.chmod(tmp, 0o444)
        return d, elsewhere

    def test_a_file_there_goes(self):
        for what in ("file", "read-only file", "file in lower case"):
            with self.subTest(what):
                d, _ = self.plant(what)
                r = run(d.path)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(d.read("A.TIC"), FIXED_TIC)
                self.assertEqual(sorted(os.listdir(d.path)), ["A.TIC", "A.ZIP"])

    def test_what_cannot_go_is_a_failure_and_nothing_is_written_through_it(self):
        # Under wine every Win32 call follows a POSIX link, DeleteFileW too
        # (it would remove the link's target), so a link stays, as a
        # directory does; on Windows a link there is removed itself.
        for what in ("directory", "link", "link to nothing"):
            with self.subTest(what):
                d, elsewhere = self.plant(what)
                r = run(d.path)
                self.assertEqual(r.status, 5)
                self.assertTrue(r.console().startswith(
                    (status_line("A.TIC") + " -> A.ZIP\r\r" + SQUARE +
                     " Cannot create NORKEL.TM! (error 005)\r\n").encode()), r.console())
                self.assertEqual(d.read("A.TIC"), WRONG_TIC)
                self.assertEqual(sorted(os.listdir(elsewhere.path)), ["secret"])
                self.assertEqual(elsewhere.read("secret"), b"do not touch")


class KeptTics(ScratchTest):
    def test_read_only_tic_gets_the_rename_message(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        d.write("RO.TIC", WRONG_TIC)
        os.chmod(d.join("RO.TIC"), 0o444)
        r = run(d.path, "--log=-")
        self.assertEqual(r.status, 0, "a sysop's choice is no failure")
        self.assertEqual(r.console(), (status_line("RO.TIC") + " -> A.ZIP\r" + SQUARE +
                                       " Cannot rename NORKEL.TM! to RO.TIC\r\n").encode() + CLOSING)
        self.assertEqual(r.report(), ["RO.TIC: FAILED Cannot rename NORKEL.TM! to RO.TIC"])
        self.assertEqual(d.read("RO.TIC"), WRONG_TIC)
        self.assertEqual(d.read("NORKEL.TM!"), FIXED_TIC)

    def test_tic_read_by_another_program_meanwhile(self):
        """A reader holding the TIC file makes the replacement wait for it a
        little; one that holds on, or a file changed meanwhile, is not replaced.
        While it waits, NORKEL.TM! is held shared with nobody: no program can
        put another file at its name to be renamed in its place. Whatever the
        test does comes while strace holds the run at the end of its first
        pause between two tries (a Sleep, which wine makes a pselect6 of no
        descriptor), once the reader has made it wait; the run then tries
        again."""
        for case in ("let go", "held on", "changed", "planted"):
            with self.subTest(case):
                d = self.scratch()
                d.write("A.ZIP", CHECK)
                d.write("A.TIC", WRONG_TIC)
                out, err = (tempfile.TemporaryFile() for _ in range(2))
                with out, err, Held(d.path, "read", "A.TIC") as reader:
                    if case == "held on":
                        status = start(d.path, out, err, "--log=-").wait(timeout=120)
                    else:
                        stopped = Stopped(self, d.path, out, err, "pselect6:signal=SIGSTOP:when=1",
                                          args=["--log=-"])
                        self.assertTrue(stopped.wait_until_stopped(), stopped.text())
                        if case == "changed":
                            with open(d.join("A.TIC"), "ab") as f:
                                f.write(b"Desc late\r\n")
                        if case == "planted":
                            d.write("PLANTED", b"planted")
                            # Refused: access denied (wine) or a sharing violation.
                            self.assertIn(helper(d.path, "move", "PLANTED", "NORKEL.TM!"),
                                          ("5", "32"))
                        reader.release()
                        status = stopped.finish()
                    out.seek(0)
                    report = out.read()
                refused = (5, ["A.TIC: FAILED Cannot rename NORKEL.TM! to A.TIC"])
                if case in ("let go", "planted"):
                    self.assertEqual((status, lines(report)), (0, ["A.TIC: " + FIXED_LINE]))
                    self.assertEqual(d.exists("PLANTED"), case == "planted")
                    self.assertEqual(d.read("A.TIC"), FIXED_TIC)
                elif case == "held on":
                    self.assertEqual((status, lines(report)), refused)
                    self.assertEqual(d.read("A.TIC"), WRONG_TIC)
                else:
                    # Seen changed while the move waited: the refusal stands.
                    self.assertEqual((status, lines(report)), refused)
                    self.assertEqual(d.read("A.TIC"), WRONG_TIC + b"Desc late\r\n")

    def test_dacl_and_attributes_go_with_the_rewritten_tic(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        d.write("A.TIC", WRONG_TIC)
        # Wine keeps a DACL as the file's mode bits, so the one set here is
        # one they hold: everyone may do everything, which NORKEL.TM!, made
        # for the run's user alone, does not allow until it is given the DACL.
        helper(d.path, "dacl", "A.TIC", "D:(A;;FA;;;WD)", "22")
        before = helper(d.path, "dacl", "A.TIC")
        self.assertRegex(before, r"\(A;;0x1301ff;;;WD\) 22$", "everyone; hidden and archive")
        inode = os.stat(d.join("A.TIC")).st_ino
        self.assertEqual(run(d.path).status, 0)
        self.assertEqual(d.read("A.TIC"), FIXED_TIC)
        self.assertNotEqual(os.stat(d.join("A.TIC")).st_ino, inode, "replaced")
        self.assertEqual(helper(d.path, "dacl", "A.TIC"), before)

    def test_missing_payload_kept(self):
        d = self.scratch()
        d.write("A.TIC", b"File NOPE.ZIP\r\nCrc 1234ABCD\r\n")
        r = run(d.path, "--log=-")
        self.assertEqual(r.status, 0)
        self.assertEqual(r.console(), (status_line("A.TIC") + " -> NOPE.ZIP (not found!)\r\n")
                         .encode() + CLOSING)
        self.assertEqual(r.report(), ["A.TIC: MISSING NOPE.ZIP"])
        self.assertEqual(d.read("A.TIC"), b"File NOPE.ZIP\r\nCrc 1234ABCD\r\n")

    def test_a_writer_that_comes_during_a_long_crc_is_let_in(self):
        """The run holds the TIC file shared for writing: a tosser that opens
        it meanwhile is not refused, and what it writes stays. The tosser
        writes while strace holds the run after its second read of the
        payload."""
        d = self.scratch()
        with open(d.join("BIG.DAT"), "wb") as f:
            f.truncate(4 << 20)
        d.write("A.TIC", b"File BIG.DAT\r\nCrc 1\r\n")
        logs = self.scratch()
        tossers = "Area X, the tosser's own"
        with open(logs.join("out"), "wb") as out, open(logs.join("err"), "wb") as err:
            stopped = Stopped(self, d.path, out, err, "read:signal=SIGSTOP:when=2",
                              paths=[d.join("BIG.DAT")], args=["--log=-"])
        self.assertTrue(stopped.wait_until_stopped(), stopped.text())
        helper(d.path, "write", "A.TIC", tossers)
        self.assertEqual(stopped.finish(), 0)
        self.assertEqual(logs.read("out"), b"")
        self.assertEqual(d.read("A.TIC"), tossers.encode())
        self.assertFalse(d.exists("NORKEL.TM!"))

    def test_tic_held_open_for_writing_is_left_for_the_next_run(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        d.write("A.TIC", WRONG_TIC)
        with Held(d.path, "hold", "A.TIC"):
            r = run(d.path, "--log=-")
        self.assertEqual((r.status, r.out), (0, b""))
        self.assertEqual(d.read("A.TIC"), WRONG_TIC)
        self.assertEqual(run(d.path).status, 0)
        self.assertEqual(d.read("A.TIC"), FIXED_TIC, "the next run rewrites it")


class Options(ScratchTest):
    def inbound(self, tic=WRONG_TIC):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        d.write("A.TIC", tic)
        return d

    def test_quiet_shows_only_failures(self):
        d = self.inbound()
        self.assertEqual(vars(run(d.path, "-q")), vars(Run(0, b"", b"")))
        d.write("A.TIC", WRONG_TIC)
        os.mkdir(d.join("NORKEL.TM!"))
        r = run(d.path, "-q")
        self.assertEqual(r.status, 5)
        self.assertEqual(r.err, b"A.TIC: Cannot create NORKEL.TM! (error 005)\n")

    def test_log_is_stamped_and_appended(self):
        d = self.inbound()
        log = windows_path(d.join("norkel.log"))
        self.assertEqual(run(d.path, "-q", "--log=" + log).status, 0)
        d.write("A.TIC", WRONG_TIC)
        self.assertEqual(run(d.path, "-q", "--log", "norkel.log").status, 0)
        # NTFS finds a name in any case: the same file.
        d.write("A.TIC", WRONG_TIC)
        self.assertEqual(run(d.path, "-q", "--log=NORKEL.LOG").status, 0)
        logged = lines(d.read("norkel.log"))
        self.assertEqual([line[20:] for line in logged], ["A.TIC: " + FIXED_LINE] * 3)
        for line in logged:
            stamp = time.mktime(time.strptime(line[:19], "%Y-%m-%d %H:%M:%S"))
            self.assertLess(abs(stamp - time.time()), 120, "local time: " + line)

    def test_log_that_is_a_link_is_refused(self):
        d = self.inbound()
        elsewhere = self.scratch()
        os.symlink(elsewhere.join("log"), d.join("norkel.log"))
        r = run(d.path, "--log=norkel.log")
        self.assertEqual(r.status, 5)
        self.assertTrue(r.err.startswith(b"norkel: norkel.log: "), r.err)
        self.assertFalse(os.path.exists(elsewhere.join("log")))
        self.assertEqual(d.read("A.TIC"), WRONG_TIC)

    def test_log_planted_by_another_user_is_refused(self):
        cases = [("a hard link", "A file with other links")]
        if os.geteuid() == 0:
            cases.append(("another user's file", "Owned by another user"))
        for what, reason in cases:
            with self.subTest(what):
                d = self.inbound()
                elsewhere = self.scratch()
                target = elsewhere.write("file", b"kept\n")
                if what == "a hard link":
                    os.link(target, d.join("norkel.log"))
                else:
                    target = d.write("norkel.log", b"kept\n")
                    os.chown(target, 65534, 65534)
                r = run(d.path, "--log=norkel.log")
                self.assertEqual((r.status, r.out), (5, b""))
                self.assertEqual(r.err, b"norkel: norkel.log: " + reason.encode() + b"\n")
                self.assertEqual(d.read("A.TIC"), WRONG_TIC)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"kept\n")

    def test_log_in_the_inbound_is_neither_a_tic_nor_a_data_file(self):
        d = self.inbound()
        d.write("B.TIC", b"File NORKEL.TIC\r\n")
        d.write("norkel.tic", b"File A.ZIP\r\n")
        r = run(d.path, "--log=norkel.tic")
        self.assertEqual(r.status, 0, r.err)
        self.assertNotIn(b"Found: norkel.tic", r.err)
        text = d.read("norkel.tic")
        self.assertTrue(text.startswith(b"File A.ZIP\r\n"), text)
        self.assertEqual(sorted(line[20:] for line in lines(text[12:])),
                         ["A.TIC: " + FIXED_LINE, "B.TIC: MISSING NORKEL.TIC"])

    def test_check_changes_nothing(self):
        d = self.inbound()
        r = run(d.path, "-q", "--check")
        self.assertEqual((r.status, r.report()), (65, ["A.TIC: WRONG A.ZIP CBF43926 (old 1)"]),
                         r.err)
        self.assertEqual(sorted(os.listdir(d.path)), ["A.TIC", "A.ZIP"])
        d.write("A.TIC", FIXED_TIC)
        self.assertEqual(run(d.path, "--check").report(), ["A.TIC: OK"])

    def test_a_reader_that_went_away_stops_the_run(self):
        """As "norkel --check | (exec 0<&-; ...)": the first report line stops
        the run, the replacement it is for done, with status 141."""
        for args, fixed in ((["--check"], False), (["--log=-"], True)):
            with self.subTest(args=args):
                d = self.inbound()
                d.write("B.TIC", WRONG_TIC)
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    p = subprocess.run(["wine", NORKEL, "-q", *args], cwd=d.path,
                                       stdin=subprocess.DEVNULL, stdout=writer,
                                       stderr=subprocess.PIPE, start_new_session=True,
                                       timeout=300)
                finally:
                    os.close(writer)
                self.assertEqual((p.returncode, p.stderr), (141, b""))
                # Wine lists a directory in the order of its names.
                self.assertEqual(d.read("A.TIC"), FIXED_TIC if fixed else WRONG_TIC)
                self.assertEqual(d.read("B.TIC"), WRONG_TIC)

    def test_several_directories(self):
        top = self.scratch()
        for name in ("in1", "in2", "in3", "caf\u20ac", "caf\u00e9"):
            top.write(name + "/A.ZIP", CHECK)
            top.write(name + "/A.TIC", WRONG_TIC)
        # Relative, with a separator at its end, full, and with characters
        # outside and inside code page 437.
        given = ["in1", "in2\\", windows_path(top.join("in3")), "caf\u20ac", "caf\u00e9/"]
        r = run(top.path, "--log=-", *given)
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(lines(r.out), [
            "in1\\A.TIC: " + FIXED_LINE,
            "in2\\A.TIC: " + FIXED_LINE,
            windows_path(top.join("in3")) + "\\A.TIC: " + FIXED_LINE,
            "caf\\u20AC\\A.TIC: " + FIXED_LINE,
            "caf\\x82/A.TIC: " + FIXED_LINE,
        ])
        for shown in ("in1", "caf?", "caf\u00e9/"):
            self.assertIn(("Directory: %s\r\n" % shown).encode(), r.err)

    def test_help_and_version(self):
        d = self.scratch()
        help_text = run(d.path, "--help")
        self.assertEqual(vars(run(d.path, "/?")), vars(help_text))
        self.assertTrue(help_text.out.startswith(b"Usage: norkel [OPTION]... [DIRECTORY|FILE]..."))
        # It names what the zip holds beside norkel.exe.
        for named in (b"DIAGNOSTICS in norkel.html.\n", b"\nnorkel.html tells the rest",
                      b"see LICENSE.txt.\n"):
            self.assertIn(named, help_text.out)
        self.assertNotIn(b"man norkel", help_text.out)
        self.assertEqual(run(d.path, "-V").out, b"norkel 1.0\n")

    def test_a_folder_that_cannot_be_entered_is_passed_over(self):
        """A folder named that is missing, is a file or may not be entered
        gets its line and its code, and the other arguments are done; a file
        named is no TIC file."""
        top = self.scratch()
        top.write("file", b"")
        top.write("in/A.ZIP", CHECK)
        top.write("in/A.TIC", WRONG_TIC)
        os.makedirs(top.join("locked/in"))
        os.chmod(top.join("locked"), 0)
        # Root passes every permission check; without these capabilities it
        # meets the folder's mode as its owner does.
        as_owner = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"]
        # (the folder given, the line the quiet console shows, the status)
        cases = [("nodir", "Cannot read this directory (error 003)", 3),
                 ("nodir\\sub", "Cannot read this directory (error 003)", 3),
                 (windows_path(top.join("nodir")), "Cannot read this directory (error 003)", 3),
                 ("file", "file: Not a TIC file (error 002)", 2),
                 ("file\\sub", "Cannot read this directory (error 003)", 3),
                 ("locked\\in", "Cannot read this directory (error 005)", 5)]
        for given, shown, status in cases:
            with self.subTest(given):
                wrapper = []
                if status == 5 and os.geteuid() == 0:
                    if shutil.which("setpriv") is None:
                        self.skipTest("root reads every folder, and setpriv (util-linux), "
                                      "which runs it without that power, is not installed")
                    wrapper = as_owner
                top.write("in/A.TIC", WRONG_TIC)
                r = run(top.path, "-q", given, "in", wrapper=wrapper)
                self.assertEqual((r.status, r.out), (status, b""))
                header = "." if given == "file" else given
                self.assertEqual(r.err.decode("cp437", "replace"),
                                 "Directory: %s\n%s\n" % (header, shown))
                self.assertEqual(top.read("in/A.TIC"), FIXED_TIC)


class LongPaths(ScratchTest):
    """Paths longer than MAX_PATH (260) for the directory, the TIC files, the
    data files and the log, given relative and full."""

    def test_300_character_paths(self):
        top = self.scratch()
        deep = "/".join(["d" * 60] * 5)
        tic_name = "T" * 40 + ".TIC"
        data_name = "sub/" + "s" * 60 + "/A.ZIP"
        inbound = Scratch(top.join(deep))
        inbound.write(data_name, CHECK)
        logs = Scratch(top.join("logs/" + deep))
        self.assertGreater(len(windows_path(inbound.join(data_name))), 400)
        for given in (deep, windows_path(inbound.path)):
            with self.subTest(given=given[:20]):
                inbound.write(tic_name, b"File " + data_name.encode() + b"\r\nCrc 1\r\n")
                inbound.write("M.TIC", b"File sub/NOPE.ZIP\r\n")
                r = run(top.path, "--log=" + windows_path(logs.join("norkel.log")), given)
                self.assertEqual(r.status, 0, r.err[-300:])
                self.assertEqual(inbound.read(tic_name),
                                 b"File " + data_name.encode() + b"\r\nCRC CBF43926\r\n")
                logged = [line[20:] for line in lines(logs.read("norkel.log"))]
                shown = given + "\\"
                self.assertEqual(sorted(logged[-2:]), sorted([
                    shown + tic_name + ": FIXED " + data_name + " CBF43926 (old 1)",
                    shown + "M.TIC: MISSING sub/NOPE.ZIP"]))
        r = run(top.path, "--log=" + deep + "/new.log", deep)
        self.assertEqual(r.status, 0, r.err[-300:])
        self.assertEqual(len(lines(inbound.read("new.log"))), 1, "only M.TIC's line")


class Concurrency(ScratchTest):
    def test_two_runs_at_once_and_ctrl_c_while_waiting(self):
        # The lock is held first, so that every run surely meets it; once it
        # is let go the two runs left meet each other's. They wait as long as
        # it takes, so that none gives up on a slow machine.
        d = self.scratch()
        crc = make_big(d.path)
        logs = self.scratch()
        runs = {}
        with Held(d.path, "lock", ".") as lock:
            for name in ("first", "second", "third"):
                with open(logs.join(name + ".err"), "wb") as err:
                    runs[name] = start(d.path, subprocess.DEVNULL, err, "--wait=4000000000")
                wait_for_text(logs.join(name + ".err"), WAITING)
            runs["third"].send_signal(signal.SIGINT)
            self.assertEqual(runs["third"].wait(timeout=60), 255)
            self.assertTrue(logs.read("third.err").endswith(WAITING + b"\r\n^C\r\n"))
            self.assertEqual(sorted(os.listdir(d.path)), ["BIG.DAT", "S0.TIC", "S1.TIC", "S2.TIC"])
            lock.release()
            self.assertEqual(runs["first"].wait(timeout=120), 0)
            self.assertEqual(runs["second"].wait(timeout=120), 0)
        for i in range(3):
            self.assertEqual(d.read("S%d.TIC" % i), b"File BIG.DAT\r\nCRC %s\r\n" % crc.encode())


    def test_a_directory_held_past_the_wait_is_passed_over_with_033(self):
        top = self.scratch()
        for name in ("held", "next"):
            top.write(name + "/A.ZIP", CHECK)
            top.write(name + "/A.TIC", WRONG_TIC)
        refused = (SQUARE + " Cannot lock this directory (error 033)").encode()
        # (the options, the console after the banner or all of it under -q)
        rows = [(["--wait=1"], b"Directory: held\r\n" + WAITING + b"\r\n\r" + refused + b"\r\n"
                 + CLOSING + b"Directory: next\r\n" + status_line("A.TIC").encode()
                 + b" -> A.ZIP\r" + CLOSING),
                # A quiet line has no square.
                (["-q", "--wait=0"], b"Directory: held\nCannot lock this directory (error 033)\n")]
        with Held(top.join("held"), "lock", "."):
            for options, console in rows:
                top.write("next/A.TIC", WRONG_TIC)
                r = run(top.path, "--log=-", *options, "held", "next")
                self.assertEqual(r.status, 33, options)
                self.assertEqual(lines(r.out), [
                    "held: FAILED Cannot lock this directory (error 033)",
                    "next\\A.TIC: " + FIXED_LINE], options)
                shown = r.err if "-q" in options else r.console()
                self.assertEqual(shown, console, options)
                self.assertEqual(top.read("held/A.TIC"), WRONG_TIC, options)
                self.assertEqual(top.read("next/A.TIC"), FIXED_TIC, options)

    def test_a_directory_held_so_that_no_rename_could_be_made_is_waited_for(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        d.write("A.TIC", WRONG_TIC)
        logs = self.scratch()
        with Held(d.path, "deny", ".") as holder:
            with open(logs.join("err"), "wb") as err:
                run = start(d.path, subprocess.DEVNULL, err)
            wait_for_text(logs.join("err"), WAITING)
            self.assertEqual(d.read("A.TIC"), WRONG_TIC)
            holder.release()
            self.assertEqual(run.wait(timeout=120), 0)
        self.assertEqual(d.read("A.TIC"), FIXED_TIC)


class BreakKey(ScratchTest):
    def test_ctrl_c_ends_a_long_crc(self):
        """Ctrl-C comes while strace holds the run after its second read of
        the payload. The console's control handler takes it on a thread of
        its own while the CRC goes on, which stops at the first block after:
        the rest of the payload's gigabyte is that thread's time to start."""
        d = self.scratch()
        make_big(d.path)
        logs = self.scratch()
        with open(logs.join("out"), "wb") as out, open(logs.join("err"), "wb") as err:
            stopped = Stopped(self, d.path, out, err, "read:signal=SIGSTOP:when=2",
                              paths=[d.join("BIG.DAT")], args=["--log=-"])
        self.assertTrue(stopped.wait_until_stopped(), stopped.text())
        stopped.signal(signal.SIGINT)
        self.assertEqual(stopped.finish(), 255)
        self.assertTrue(logs.read("err").endswith(b" -> BIG.DAT^C\r\n"), logs.read("err")[-80:])
        self.assertEqual(lines(logs.read("out")), [".: STOPPED interrupted"])
        for i in range(3):
            self.assertEqual(d.read("S%d.TIC" % i), b"File BIG.DAT\r\nCrc 1\r\n")


class SameBytesAsLinux(ScratchTest):
    """The Linux build and the Windows build over the same inbound with ASCII
    names write the same bytes, the console's (code page 437 as UTF-8) too.
    Wine lists a directory in the order of its names, Linux in its own: each
    kind of TIC file has a directory of its own, given in one order."""

    KINDS = {
        "fix": ("FIX.TIC", WRONG_TIC),
        "right": ("RIGHT.TIC", FIXED_TIC),
        "miss": ("MISS.TIC", b"File A.ZIP\r\nFile NOPE.ZIP\r\nFile B.ZIP\r\n"),
        "long": ("LONGER_NAME.TIC", b"File B.ZIP\r\n"),
        "ro": ("RO.TIC", WRONG_TIC),
        # Names and values escaped so that the line splits one way.
        "words": ("WORDS.TIC", b"File (A),.ZIP\r\nCrc none\r\nCrc -\r\nCrc\r\n"),
        "none": (None, None),
    }

    def inbound(self):
        top = self.scratch()
        for kind, (name, tic) in self.KINDS.items():
            d = Scratch(top.join(kind))
            d.write("A.ZIP", CHECK)
            d.write("B.ZIP", LZ16)
            if name is not None:
                d.write(name, tic)
            if kind == "ro":
                os.chmod(d.join(name), 0o444)
            if kind == "words":
                d.write("(A),.ZIP", CHECK)
        return top

    @staticmethod
    def contents(top):
        return {os.path.relpath(os.path.join(root, name), top.path):
                top.read(os.path.relpath(os.path.join(root, name), top.path))
                for root, _, names in os.walk(top.path) for name in names}

    def test_console_report_and_files(self):
        if not LINUX:
            self.skipTest("no Linux build given")
        kinds = list(self.KINDS)
        for args in ([], ["-q"], ["--check"], ["--log=-"]):
            for where in (["fix"], kinds):
                with self.subTest(args=args, directories=where):
                    linux, windows = self.inbound(), self.inbound()
                    cwd = "fix" if len(where) == 1 else ""
                    given = [] if cwd else where
                    expected = run(linux.join(cwd), *args, *given, program=LINUX)
                    got = run(windows.join(cwd), *args, *given)
                    # Report lines differ in the separator of their paths and the
                    # line end alone.
                    got.out = ["".join((path.replace("\\", "/"), colon, verdict))
                               for path, colon, verdict in
                               (line.partition(": ") for line in lines(got.out))]
                    expected.out = lines(expected.out, b"\n")
                    self.assertEqual(vars(got), vars(expected))
                    self.assertEqual(self.contents(windows), self.contents(linux))


class RealConsole(ScratchTest):
    """On a Windows console: glyphs through WriteConsoleW, colours through
    SetConsoleTextAttribute. Wine makes a console only for a program started
    on a terminal, so the helper runs on a pseudo-terminal and reads the
    screen back cell by cell."""

    def screen(self, directory, env=None):
        report = self.scratch().join("screen")
        master, slave = pty.openpty()
        p = subprocess.Popen(["wine", HELPER, "screen", windows_path(report), windows_path(NORKEL)],
                             cwd=directory, stdin=slave, stdout=slave, stderr=slave,
                             start_new_session=True, env=env)
        os.close(slave)
        while p.poll() is None:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    os.read(master, 65536)
                except OSError:
                    break
        p.wait(timeout=60)
        os.close(master)
        with open(report, encoding="utf-8") as f:
            shown = f.read().split("\n")
        status, rows = int(shown[0]), [line.split("\t") for line in shown[1:] if line]
        return status, [(text, [int(a[i:i + 2], 16) for i in range(0, len(a), 2)])
                        for text, a in rows]

    def inbound(self):
        d = self.scratch()
        d.write("A.ZIP", CHECK)
        d.write("RO.TIC", WRONG_TIC)
        os.chmod(d.join("RO.TIC"), 0o444)
        return d

    def row(self, rows, text):
        for shown, attributes in rows:
            at = shown.find(text)
            if at >= 0:
                return attributes[at:at + len(text)]
        self.fail("no row shows %r: %r" % (text, [shown.rstrip() for shown, _ in rows]))

    def test_glyphs_and_colours(self):
        status, rows = self.screen(self.inbound().path)
        self.assertEqual(status, 0)
        plain = rows[-1][1][-1]  # an untouched cell has the console's own colours
        self.assertEqual(set(self.row(rows, " - Rebuilds every TIC file in current dir")), {0x0E})
        self.assertEqual(set(self.row(rows, "Free software.")), {0x0B})
        self.assertEqual(set(self.row(rows, SQUARE + " Cannot rename NORKEL.TM! to RO.TIC")),
                         {plain})

    def test_no_color(self):
        env = dict(os.environ, NO_COLOR="1")
        status, rows = self.screen(self.inbound().path, env)
        self.assertEqual(status, 0)
        self.assertEqual({a for _, attributes in rows for a in attributes}, {rows[-1][1][-1]})
        self.row(rows, SQUARE + " Cannot rename NORKEL.TM! to RO.TIC")


def main():
    global NORKEL, HELPER, LINUX
    cases = [c for c in globals().values()
             if isinstance(c, type) and issubclass(c, unittest.TestCase) and c.__module__ == __name__
             and any(name.startswith("test_") for name in vars(c))]
    if sys.argv[1:] == ["--classes"]:
        print("\n".join(c.__name__ for c in cases))
        return 0
    NORKEL, HELPER = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    LINUX = os.path.abspath(sys.argv[3]) if sys.argv[3] else None
    chosen = [c for c in cases if not sys.argv[4:] or c.__name__ in sys.argv[4:]]
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(c) for c in chosen)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main())
