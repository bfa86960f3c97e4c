#!/usr/bin/env python3
"""Whole runs of norkel against the bare reading of the same files and the
checksum tools a user might script instead. Builds the data sets, warms the
page cache, times every command alternately and prints medians and ratios.

  bench/whole_run.py [--rounds N] [--norkel build/norkel] [--bare-read PATH]
                     [--floor PATH] [--compare OLD_NORKEL]

Sets: 100 TIC files each naming a 10 MiB payload (on tmpfs), and 2000 TIC
files of one FILE line and its CRC line each naming a 4 KiB payload, run as
20 directories of 100, once on tmpfs and once on the disk.

First runs: before each timed norkel run (and outside its time) every TIC file
of the set is written afresh with a wrong CRC line, so every run really
rewrites every TIC file, and every dirty page is written out (sync), so the
run pays only for its own flushes. The disk time less the tmpfs time over
2000 is what each TIC file costs in flushes to stable storage. With --compare
the old binary runs over the same sets, alternating with the new one, and the
new flush cost is given as a share of the old; without it, of 0.5 ms.

The floor (bench/floor.c) is the least a crash-safe first run can do: it
reads each TIC file and its payload, computes the CRC with zlib, writes
NORKEL.TM!, flushes it, renames it over the TIC file and flushes the
directory once, nothing else. It is timed alternately with norkel's first
runs over the 2000 small TIC files, written afresh before each of its runs
too.

Reruns: norkel runs once untimed over the 2000 small TIC files, then the
timed runs meet them already right, on the disk and on tmpfs; a TIC file that
needs no change costs no flush, so the disk should be barely slower.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

PY_CRC = ("import sys, zlib\n"
          "for n in sys.argv[1:]:\n"
          "    with open(n, 'rb') as f: print('%08X' % zlib.crc32(f.read()), n)\n")

SMALL_TIC_FILES = 2000
OLD_FLUSH_COST_MS = 0.5


def wrong_crc(data):
    return b"Crc %X\r\n" % ((zlib.crc32(data) + 1) & 0xFFFFFFFF)


def make_sets(root):
    """Returns the big set's directory, payloads and TIC texts, and the small
    set's directories, files (TIC files and payloads) and TIC texts. The
    TIC texts map each TIC file's path to its first-run bytes."""
    big = os.path.join(root, "big")
    os.makedirs(big)
    chunk = os.urandom(1 << 20)
    big_crc = wrong_crc(chunk * 10)
    payloads_big, big_tics = [], {}
    for i in range(100):
        name = "P%03d.ZIP" % i
        with open(os.path.join(big, name), "wb") as f:
            for _ in range(10):
                f.write(chunk)
        big_tics[os.path.join(big, "T%03d.TIC" % i)] = (
            b"Area BENCH\r\nFile %s\r\n%sDesc payload\r\n" % (name.encode(), big_crc))
        payloads_big.append(os.path.join(big, name))
    small_dirs, small_files, small_tics = [], [], {}
    for d in range(SMALL_TIC_FILES // 100):
        sub = os.path.join(root, "small%02d" % d)
        os.makedirs(sub)
        for i in range(100):
            name = "P%03d.BIN" % i
            payload = os.urandom(4096)
            with open(os.path.join(sub, name), "wb") as f:
                f.write(payload)
            tic = os.path.join(sub, "T%03d.TIC" % i)
            small_tics[tic] = b"File %s\r\n%s" % (name.encode(), wrong_crc(payload))
            small_files += [tic, os.path.join(sub, name)]
        small_dirs.append(sub)
    write_afresh(big_tics)
    write_afresh(small_tics)
    return big, payloads_big, big_tics, small_dirs, small_files, small_tics


def write_afresh(tics):
    for path, text in tics.items():
        with open(path, "wb") as f:
            f.write(text)
    os.sync()


def run_norkel(norkel, dirs):
    for d in dirs:
        subprocess.run([norkel], cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, start_new_session=True, check=True)


def run_floor(floor, dirs):
    for d in dirs:
        subprocess.run([floor], cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, start_new_session=True, check=True)


def timed(fn):
    t = time.perf_counter()
    fn()
    return time.perf_counter() - t


def tool_commands(files):
    tools = {}
    if shutil.which("rhash"):
        tools["rhash --crc32"] = ["rhash", "--crc32"] + files
    seven = shutil.which("7z") or shutil.which("7zz")
    if seven:
        tools["7z h"] = [seven, "h", "-scrcCRC32"] + files
    tools["python3 zlib.crc32"] = [sys.executable, "-c", PY_CRC] + files
    return tools


def install_tools():
    missing = [p for p, cmd in (("rhash", "rhash"), ("7zip", "7zz")) if not shutil.which(cmd)
               and not (cmd == "7zz" and shutil.which("7z"))]
    if not missing:
        return
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        print("skipped: %s (missing, and apt-get needs root)" % ", ".join(missing))
        return
    r = subprocess.run(["apt-get", "install", "-y", "-qq"] + missing, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if r.returncode != 0:
        print("skipped: %s (apt-get could not install them)" % ", ".join(missing))


def measure(name, commands, rounds):
    """commands: label -> callable, or label -> (setup, callable) where setup
    runs untimed before every run of the callable. Alternates them for rounds
    and returns medians."""
    steps = {label: c if isinstance(c, tuple) else (None, c) for label, c in commands.items()}
    samples = {label: [] for label in steps}

    def once(label):
        setup, fn = steps[label]
        if setup:
            setup()
        return timed(fn)

    for label in steps:  # warm-up: page cache and binaries
        once(label)
    for _ in range(rounds):
        for label in steps:
            samples[label].append(once(label))
    medians = {label: statistics.median(v) for label, v in samples.items()}
    print("\n%s (median of %d alternating rounds)" % (name, rounds))
    for label, m in medians.items():
        print("  %-34s %9.1f ms" % (label, m * 1e3))
    return medians


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--norkel", default="build/norkel")
    ap.add_argument("--bare-read", default="build-bench/bench/bare_read")
    ap.add_argument("--floor", default="build-bench/bench/floor")
    ap.add_argument("--compare", metavar="OLD_NORKEL",
                    help="an older norkel binary, timed alternately with --norkel over the first runs")
    args = ap.parse_args()
    norkel, bare = os.path.abspath(args.norkel), os.path.abspath(args.bare_read)
    floor = os.path.abspath(args.floor)
    old = os.path.abspath(args.compare) if args.compare else None
    for path in [norkel, bare, floor] + ([old] if old else []):
        if not os.access(path, os.X_OK):
            sys.exit("%s: not an executable file" % path)
    install_tools()
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    results = {}
    with tempfile.TemporaryDirectory(dir=shm) as ram, tempfile.TemporaryDirectory(dir="/var/tmp") as disk:
        big, payloads, big_tics, small_dirs, small_files, small_tics = make_sets(ram)
        _, _, _, disk_dirs, disk_files, disk_tics = make_sets(disk)
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

        big_cmds = {"norkel (100 x 10 MiB)": (lambda: write_afresh(big_tics),
                                              lambda: run_norkel(norkel, [big])),
                    "bare 62000-byte reads": lambda: subprocess.run([bare] + payloads, **quiet)}
        for label, cmd in tool_commands(payloads).items():
            big_cmds[label] = (lambda c=cmd: subprocess.run(c, **quiet))
        results["big"] = measure("100 TIC files naming 10 MiB payloads, tmpfs, first runs",
                                 big_cmds, args.rounds)

        binaries = {"norkel": norkel}
        if old:
            binaries["old norkel"] = old
        first = {}
        for who, binary in binaries.items():
            first[who + ", tmpfs"] = (lambda: write_afresh(small_tics),
                                      lambda b=binary: run_norkel(b, small_dirs))
            first[who + ", disk"] = (lambda: write_afresh(disk_tics),
                                     lambda b=binary: run_norkel(b, disk_dirs))
        first["floor, tmpfs"] = (lambda: write_afresh(small_tics),
                                 lambda: run_floor(floor, small_dirs))
        first["floor, disk"] = (lambda: write_afresh(disk_tics), lambda: run_floor(floor, disk_dirs))
        first["bare 62000-byte reads, tmpfs"] = lambda: subprocess.run([bare] + small_files, **quiet)
        first["bare 62000-byte reads, disk"] = lambda: subprocess.run([bare] + disk_files, **quiet)
        results["first"] = measure(
            "2000 TIC files naming 4 KiB payloads, 20 runs of 100, first runs, tmpfs and disk (%s)"
            % disk, first, args.rounds)

        write_afresh(small_tics)
        write_afresh(disk_tics)
        run_norkel(norkel, small_dirs)
        run_norkel(norkel, disk_dirs)
        os.sync()
        results["rerun"] = measure(
            "the same 2000 TIC files already right, reruns, tmpfs and disk", {
                "norkel rerun, tmpfs": (os.sync, lambda: run_norkel(norkel, small_dirs)),
                "norkel rerun, disk": (os.sync, lambda: run_norkel(norkel, disk_dirs))},
            args.rounds)

    b, f, r = results["big"], results["first"], results["rerun"]
    tools = {k: v for k, v in b.items() if k not in ("norkel (100 x 10 MiB)", "bare 62000-byte reads")}
    def ratio(label, value, note=""):
        print("  %-44s %5.2f%s" % (label, value, "  (%s)" % note if note else ""))

    print("\nratios")
    ratio("big set: norkel / bare reads",
          b["norkel (100 x 10 MiB)"] / b["bare 62000-byte reads"], "goal at most 2.2")
    if tools:
        fastest = min(tools, key=tools.get)
        ratio("big set: fastest tool / norkel", tools[fastest] / b["norkel (100 x 10 MiB)"],
              "%s; goal at least 2" % fastest)
    flush_ms = {}
    ratio("small set, tmpfs: norkel / floor", f["norkel, tmpfs"] / f["floor, tmpfs"],
          "goal at most 1.35")
    ratio("small set, disk: norkel / floor", f["norkel, disk"] / f["floor, disk"])
    for who in binaries:
        ratio("small set, tmpfs: %s / bare reads" % who,
              f[who + ", tmpfs"] / f["bare 62000-byte reads, tmpfs"],
              "goal at most 4" if who == "norkel" else "")
        ratio("small set, disk: %s / bare reads" % who,
              f[who + ", disk"] / f["bare 62000-byte reads, disk"])
        flush_ms[who] = (f[who + ", disk"] - f[who + ", tmpfs"]) / SMALL_TIC_FILES * 1e3
    ratio("small set already right, rerun: disk / tmpfs",
          r["norkel rerun, disk"] / r["norkel rerun, tmpfs"], "goal at most 1.5")
    print("\nflush cost per TIC file, first run on disk: (disk - tmpfs) / %d" % SMALL_TIC_FILES)
    for who, ms in flush_ms.items():
        print("  %-44s %5.2f ms" % (who, ms))
    if old:
        ratio("norkel / old norkel", flush_ms["norkel"] / flush_ms["old norkel"], "goal at most 0.60")
    else:
        ratio("norkel / %.2f ms (the old figure)" % OLD_FLUSH_COST_MS,
              flush_ms["norkel"] / OLD_FLUSH_COST_MS, "goal at most 0.60; --compare measures it")

if __name__ == "__main__":
    main()
