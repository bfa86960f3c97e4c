#!/usr/bin/env bash
# Peak resident memory of whole runs over a 1 KiB and a 4 GiB data file, and
# the start-up cost of a run with nothing to do.
# Usage: bench/memory_flat.sh [norkel] [peak_rss launcher]
set -euo pipefail
norkel=$(realpath "${1:-build/norkel}")
launcher=$(realpath "${2:-build-bench/bench/peak_rss}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peak_kib() { (cd "$1" && "$launcher" "$norkel"); }
mkdir "$work/small" "$work/large" "$work/empty"
head -c 1024 /dev/urandom > "$work/small/DATA.BIN"
head -c $((4 << 30)) /dev/zero > "$work/large/DATA.BIN"
printf 'FILE DATA.BIN\r\n' > "$work/small/A.TIC"
printf 'FILE DATA.BIN\r\n' > "$work/large/A.TIC"
echo "peak RSS, 1 KiB data file: $(peak_kib "$work/small") KiB"
echo "peak RSS, 4 GiB data file: $(peak_kib "$work/large") KiB"
python3 - "$norkel" "$work/empty" <<'PY'
import subprocess, sys, time
runs = []
for _ in range(200):
    t = time.perf_counter()
    subprocess.run([sys.argv[1]], cwd=sys.argv[2], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    runs.append(time.perf_counter() - t)
runs.sort()
print("start-up, run with no TIC file: median %.2f ms (including python's spawn)" % (runs[100] * 1e3))
PY
echo "C++ runtime loaded: $(ldd "$norkel" | grep -c libstdc++ || true) (0 means none)"
