#!/usr/bin/env python3
"""Whole runs of norkel against the bare reading of the same files and the
checksum tools a user might script instead. Builds the data sets, warms the
page cache, times every command alternately and prints medians and ratios.

  bench/whole_run.py [--rounds N] [--norkel build/norkel] [--bare-read PATH]

Sets: 100 TIC files each naming a 10 MiB payload (on tmpfs), and 2000 TIC
files of one FILE line each naming a 4 KiB payload, run as 20 directories of
100, once on tmpfs and once on the disk (where each TIC file costs two flushes
to stable storage).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PY_CRC = ("import sys, zlib\n"
          "for n in sys.argv[1:]:\n"
          "    with open(n, 'rb') as f: print('%08X' % zlib.crc32(f.read()), n)\n")


def make_sets(root):
    big = os.path.join(root, "big")
    os.makedirs(big)
    chunk = os.urandom(1 << 20)
    payloads_big = []
    for i in range(100):
        name = "P%03d.ZIP" % i
        with open(os.path.join(big, name), "wb") as f:
            for _ in range(10):
                f.write(chunk)
        with open(os.path.join(big, "T%03d.TIC" % i), "wb") as f:
            f.write(b"Area BENCH\r\nFile %s\r\nCrc 0\r\nDesc payload\r\n" % name.encode())
        payloads_big.append(os.path.join(big, name))
    small_dirs, small_files = [], []
    for d in range(20):
        sub = os.path.join(root, "small%02d" % d)
        os.makedirs(sub)
        for i in range(100):
            name = "P%03d.BIN" % i
            with open(os.path.join(sub, name), "wb") as f:
                f.write(os.urandom(4096))
            with open(os.path.join(sub, "T%03d.TIC" % i), "wb") as f:
                f.write(b"File %s\r\n" % name.encode())
            small_files += [os.path.join(sub, "T%03d.TIC" % i), os.path.join(sub, name)]
        small_dirs.append(sub)
    return big, payloads_big, small_dirs, small_files


def run_norkel(norkel, dirs):
    for d in dirs:
        subprocess.run([norkel], cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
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
    """commands: label -> callable. Alternates them for rounds and returns medians."""
    samples = {label: [] for label in commands}
    for label, fn in commands.items():  # warm-up: page cache and binaries
        fn()
    for _ in range(rounds):
        for label, fn in commands.items():
            samples[label].append(timed(fn))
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
    args = ap.parse_args()
    norkel, bare = os.path.abspath(args.norkel), os.path.abspath(args.bare_read)
    install_tools()
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    results = {}
    with tempfile.TemporaryDirectory(dir=shm) as ram, tempfile.TemporaryDirectory(dir="/var/tmp") as disk:
        big, payloads, small_dirs, small_files = make_sets(ram)
        _, _, disk_dirs, disk_files = make_sets(disk)
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        big_cmds = {"norkel (100 x 10 MiB)": lambda: run_norkel(norkel, [big]),
                    "bare 62000-byte reads": lambda: subprocess.run([bare] + payloads, **quiet)}
        for label, cmd in tool_commands(payloads).items():
            big_cmds[label] = (lambda c=cmd: subprocess.run(c, **quiet))
        results["big"] = measure("100 TIC files naming 10 MiB payloads, tmpfs", big_cmds, args.rounds)
        results["small"] = measure("2000 TIC files naming 4 KiB payloads, 20 runs of 100, tmpfs", {
            "norkel": lambda: run_norkel(norkel, small_dirs),
            "bare 62000-byte reads": lambda: subprocess.run([bare] + small_files, **quiet)}, args.rounds)
        results["disk"] = measure("the same 2000 small TIC files on disk (%s)" % disk, {
            "norkel": lambda: run_norkel(norkel, disk_dirs),
            "bare 62000-byte reads": lambda: subprocess.run([bare] + disk_files, **quiet)}, args.rounds)
    b, s, d = results["big"], results["small"], results["disk"]
    tools = {k: v for k, v in b.items() if k not in ("norkel (100 x 10 MiB)", "bare 62000-byte reads")}
    print("\nratios")
    print("  big set: norkel / bare reads          %5.2f  (goal at most 2.2)" %
          (b["norkel (100 x 10 MiB)"] / b["bare 62000-byte reads"]))
    if tools:
        fastest = min(tools, key=tools.get)
        print("  big set: fastest tool / norkel        %5.2f  (%s; goal at least 2)" %
              (tools[fastest] / b["norkel (100 x 10 MiB)"], fastest))
    print("  small set, tmpfs: norkel / bare reads %5.2f  (goal at most 4)" %
          (s["norkel"] / s["bare 62000-byte reads"]))
    print("  small set, disk: norkel / bare reads  %5.2f" % (d["norkel"] / d["bare 62000-byte reads"]))
    print("  disk cost of the two flushes per TIC file: %.2f ms" %
          ((d["norkel"] - s["norkel"]) / 2000 * 1e3))


if __name__ == "__main__":
    main()
