#!/usr/bin/env python3
"""Whole runs of norkel over hostile TIC files, each against a run over the
same inbound with a one-FILE-line TIC file. Builds the sets, warms the page
cache, times the runs of each group alternately and prints medians and ratios.

  bench/hostile.py [--rounds N] [--norkel build/norkel] [--compare OLD_NORKEL]
                   [--old-rounds N] [--old-timeout SECONDS] [--big-dir DIR]
                   [--no-strace]

Hostile sets and what each is measured against (its baseline):
  1. An inbound of 20,000 entries whose one TIC file holds 1,000 lines
     `File NOPE` (11 KB): against the same 20,000-entry inbound whose one TIC
     file holds one FILE line naming a missing payload.
  2. The same inbound with 1,000 TIC files, each of one FILE line naming its
     own missing payload: against that same one-TIC baseline, and against
     1,000 TIC files of one FILE line each naming a present 1 KiB payload, so
     that what a TIC file costs by itself is seen apart from the lookups.
  3. One TIC file of 20 FILE lines naming one 2 GiB sparse payload: against
     one FILE line naming the same payload (a hard link to it).
  4. One TIC file of 990 FILE lines naming 33 payloads of 1 MiB in turn, one
     more than a run holds open: against one TIC file naming each of them
     once. Where times have parts of a second, each is read once either way.
Every inbound of sets 1, 2 and 4 holds 20,000 entries (the TIC files, the
payloads, and empty filler files) and lives on tmpfs (/dev/shm). Set 3 lives
in --big-dir, by default /var/tmp (the disk): its sparse payload takes no
disk space, but after the first read its 2 GiB of pages stay in the page
cache, so the timed runs read it from memory, not from the disk; the first
(cold) run is reported apart.

A TIC file naming a missing payload is kept as it is, and the others are
written already right, so every run meets the same files: nothing is written
afresh between rounds, and the script checks at the end that no TIC file was
changed. Set 2 against the one-TIC baseline also pays for 999 more TIC files
(opened, read, shown, a work file made and erased for each); the 1,000 present
payloads show that cost, and what one TIC file costs is printed.

With --compare an older binary is timed over the same sets after the new one,
for --old-rounds rounds, each run cut at --old-timeout seconds; it warms only
on the baselines, the new runs having filled the page cache. Where a ratio is
over the goal (2), the hostile run is made once more under `strace -c -f` and
the system calls that took most of its time are shown; the table of medians
gives the user and system CPU time of every set.

About 20 s with the defaults; with --compare about a minute and a half, half
of it the old binary under strace (--no-strace leaves that out).
"""
import argparse
import os
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

ENTRIES = 20000
MISSING_LINES = 1000
TIC_FILES = 1000
BIG_LINES = 20
BIG_SIZE = 2 << 30
SMALL_PAYLOAD = 1024
GOAL = 2.0  # issue 16: a hostile TIC file costs at most twice a one-line one

ONE_MISSING = "1 TIC, 1 missing name"
MANY_MISSING_LINES = "set 1: 1 TIC, 1,000 missing names"
MANY_MISSING_TICS = "set 2: 1,000 TICs, a missing name each"
MANY_PRESENT_TICS = "1,000 TICs, a present 1 KiB payload each"
BIG_ONCE = "1 line naming a 2 GiB payload"
BIG_TWENTY = "set 3: 20 lines naming that payload"
ROTATION_ONCE = "1 TIC naming 33 1 MiB payloads once each"
ROTATION = "set 4: 990 lines naming them in turn"
ROTATION_PAYLOADS = 33
ROTATION_LINES = 990

# (hostile set, its baseline)
PAIRS = [(MANY_MISSING_LINES, ONE_MISSING), (MANY_MISSING_TICS, ONE_MISSING),
         (MANY_MISSING_TICS, MANY_PRESENT_TICS), (BIG_TWENTY, BIG_ONCE),
         (ROTATION, ROTATION_ONCE)]
HOSTILE = {hostile for hostile, _ in PAIRS}
IN_RAM = [ONE_MISSING, MANY_MISSING_LINES, MANY_MISSING_TICS, MANY_PRESENT_TICS, ROTATION_ONCE,
          ROTATION]
ON_DISK = [BIG_ONCE, BIG_TWENTY]


def crc_line(crc):
    return b"CRC %08X\r\n" % crc


def write_files(path, files):
    os.makedirs(path)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


def zero_crc(size):
    crc, block = 0, bytes(64 << 20)
    for _ in range(size // len(block)):
        crc = zlib.crc32(block, crc)
    return crc


def make_sets(ram, disk):
    """Returns the directory of each set by its label, and the text each TIC
    file was written with (path -> bytes)."""
    present = {}
    for i in range(TIC_FILES):
        payload = os.urandom(SMALL_PAYLOAD)
        present["P%04d.BIN" % i] = payload
        present["T%04d.TIC" % i] = b"File P%04d.BIN\r\n%s" % (i, crc_line(zlib.crc32(payload)))
    big_crc = crc_line(zero_crc(BIG_SIZE))
    rotated = {"R%02d.BIN" % i: os.urandom(1 << 20) for i in range(ROTATION_PAYLOADS)}
    named = [b"File R%02d.BIN\r\n%s" % (i, crc_line(zlib.crc32(rotated["R%02d.BIN" % i])))
             for i in range(ROTATION_PAYLOADS)]
    contents = {
        ONE_MISSING: {"A.TIC": b"File NOPE\r\n"},
        MANY_MISSING_LINES: {"A.TIC": b"File NOPE\r\n" * MISSING_LINES},
        MANY_MISSING_TICS: {"T%04d.TIC" % i: b"File NOPE%04d.ZIP\r\n" % i
                            for i in range(TIC_FILES)},
        MANY_PRESENT_TICS: present,
        BIG_ONCE: {"A.TIC": b"File BIG\r\n" + big_crc},
        BIG_TWENTY: {"A.TIC": (b"File BIG\r\n" + big_crc) * BIG_LINES},
        ROTATION_ONCE: dict(rotated, **{"A.TIC": b"".join(named)}),
        ROTATION: dict(rotated, **{"A.TIC": b"".join(named[i % ROTATION_PAYLOADS]
                                                     for i in range(ROTATION_LINES))}),
    }
    dirs, tics = {}, {}
    for n, (label, files) in enumerate(contents.items()):
        dirs[label] = os.path.join(ram if label in IN_RAM else disk, "set%d" % n)
        if label in IN_RAM:  # the inbound's other entries
            files = dict(files, **{"F%05d.ZIP" % i: b"" for i in range(ENTRIES - len(files))})
        write_files(dirs[label], files)
        tics.update({os.path.join(dirs[label], name): text
                     for name, text in files.items() if name.endswith(".TIC")})
    big = os.path.join(dirs[BIG_ONCE], "BIG")
    with open(big, "wb") as f:
        f.truncate(BIG_SIZE)
    os.link(big, os.path.join(dirs[BIG_TWENTY], "BIG"))
    return dirs, tics


def finished(argv, cwd, timeout):
    """Runs argv in cwd; False when it ran out of time and was killed."""
    child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        status = child.wait(timeout)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)  # under strace, the traced run too
        child.wait()
        # A run killed midway may leave its work file; the next run must not meet it.
        work = os.path.join(cwd, "NORKEL.TM!")
        if os.path.exists(work):
            os.unlink(work)
        return False
    if status != 0:
        sys.exit("%s in %s ended with %d" % (" ".join(argv), cwd, status))
    return True


def run(binary, cwd, timeout=None):
    """One run: (wall, user, system) seconds, or None when it ran out of time."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    if not finished([binary], cwd, timeout):
        return None
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def measure(binary, labels, dirs, rounds, warm, timeout=None):
    """Runs binary over each set of labels alternately for rounds, after one
    untimed run over each set of warm; returns label -> (median wall, median
    user, median system), or None for a set whose run ran out of time (it is
    not run again)."""
    for label in warm:
        run(binary, dirs[label])
    samples = {label: [] for label in labels}
    for _ in range(rounds):
        for label in labels:
            if samples[label] is None:
                continue
            t = run(binary, dirs[label], timeout)
            samples[label] = None if t is None else samples[label] + [t]
    return {label: None if s is None else tuple(statistics.median(x) for x in zip(*s))
            for label, s in samples.items()}


def strace_summary(binary, cwd, timeout):
    """The system calls that took the most of a run's time under strace -c."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        if not finished(["strace", "-c", "-f", "-o", out.name, binary], cwd, timeout):
            return ["strace: over %g s" % timeout]
        rows = []
        for line in out.read().splitlines():
            words = line.split()
            if len(words) >= 5 and words[0][0].isdigit() and words[-1] != "total":
                rows.append("%5s%%  %-12s %8s calls" % (words[0], words[-1], words[3]))
        return rows[:4]


def fs_type(path):
    found = subprocess.run(["findmnt", "-no", "FSTYPE", "-T", path], capture_output=True, text=True)
    return (found.stdout.split() or ["?"])[-1]


def shown(t, timeout):
    if t is None:
        return "over %g s" % timeout
    return "%.1f ms (user %.1f, system %.1f)" % (t[0] * 1e3, t[1] * 1e3, t[2] * 1e3)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--norkel", default="build/norkel")
    ap.add_argument("--compare", metavar="OLD_NORKEL",
                    help="an older norkel binary, timed over the same sets")
    ap.add_argument("--old-rounds", type=int, default=1)
    ap.add_argument("--old-timeout", type=float, default=30.0)
    ap.add_argument("--big-dir", default="/var/tmp", help="where set 3 lives")
    ap.add_argument("--no-strace", action="store_true",
                    help="do not look under strace at ratios over the goal")
    args = ap.parse_args()
    binaries = {"norkel": os.path.abspath(args.norkel)}
    if args.compare:
        binaries["old"] = os.path.abspath(args.compare)
    for path in binaries.values():
        if not os.access(path, os.X_OK):
            sys.exit("%s: not an executable file" % path)
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    with tempfile.TemporaryDirectory(dir=shm) as ram, \
            tempfile.TemporaryDirectory(dir=args.big_dir) as disk:
        dirs, tics = make_sets(ram, disk)
        print("sets 1 and 2 in %s (%s); set 3 in %s (%s), its payload sparse"
              % (ram, fs_type(ram), disk, fs_type(disk)))
        cold = run(binaries["norkel"], dirs[BIG_ONCE])
        print("first run over the 2 GiB payload: %.0f ms; %s" % (cold[0] * 1e3, (
            "tmpfs gives a hole as zeros, nothing is cached" if fs_type(disk) == "tmpfs" else
            "its pages were not yet cached, the timed runs read them from the page cache")))
        results = {}
        for who, binary in binaries.items():
            new = who == "norkel"
            results[who] = {}
            for group in (IN_RAM, ON_DISK):
                warm = [label for label in group if new or label not in HOSTILE]
                results[who].update(measure(binary, group, dirs,
                                            args.rounds if new else args.old_rounds, warm,
                                            None if new else args.old_timeout))
        changed = [p for p, text in tics.items() if open(p, "rb").read() != text]
        if changed:
            sys.exit("TIC files changed by the runs, so the rounds differed: %s" % changed[:3])

        old = "; old: %d, each run cut at %g s" % (args.old_rounds, args.old_timeout)
        print("\nmedian wall time, ms (user and system CPU), of %d alternating rounds%s"
              % (args.rounds, old if args.compare else ""))
        print("  %-42s %s" % ("set", "   ".join("%-37s" % who for who in results)))
        for label in IN_RAM + ON_DISK:
            print("  %-42s %s" % (label, "   ".join(
                "%-37s" % shown(results[who][label], args.old_timeout) for who in results)))

        print("\nhostile / baseline (goal: at most %g)" % GOAL)
        over = []
        for hostile, base in PAIRS:
            cells = []
            for who in results:
                h, b = results[who][hostile], results[who][base]
                ratio = args.old_timeout / b[0] if h is None else h[0] / b[0]
                cells.append("%-8s %s%6.2f" % (who, ">" if h is None else " ", ratio))
                if ratio > GOAL:
                    over.append((who, hostile))
            print("  %-38s against %-42s %s" % (hostile, base, "   ".join(cells)))
        r = results["norkel"]
        print("\nwhat one TIC file costs norkel, (1,000 TICs - 1 TIC) / 999")
        for label in (MANY_MISSING_TICS, MANY_PRESENT_TICS):
            print("  %-42s %6.1f us" % (label, (r[label][0] - r[ONE_MISSING][0]) / 999 * 1e6))

        if over and not args.no_strace:
            print("\nwhere the time goes over the goal: share of the time in system calls "
                  "(strace -c -f, one run)")
            for who, hostile in dict.fromkeys(over):
                print("  %s, %s" % (who, hostile))
                for row in strace_summary(binaries[who], dirs[hostile], 4 * args.old_timeout):
                    print("    " + row)


if __name__ == "__main__":
    main()
