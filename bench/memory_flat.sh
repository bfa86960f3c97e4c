#!/usr/bin/env bash
# Peak resident memory of whole runs over a 1 KiB and a 4 GiB data file, and
# of runs over hostile TIC files whose CRC value and FILE name are 7 MiB of
# control bytes each (just under the 8 MiB a TIC file may have), reported
# to a log and checked; and the start-up cost of a run with nothing to do.
# Usage: bench/memory_flat.sh [norkel] [peak_rss launcher]
set -euo pipefail
norkel=$(realpath "${1:-build/norkel}")
launcher=$(realpath "${2:-build-bench/bench/peak_rss}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# peak_kib DIRECTORY [ARGUMENT]...
peak_kib() { (cd "$1" && shift && "$launcher" "$norkel" "$@"); }
mkdir "$work/small" "$work/large" "$work/empty" "$work/value" "$work/name"
head -c 1024 /dev/urandom > "$work/small/DATA.BIN"
head -c $((4 << 30)) /dev/zero > "$work/large/DATA.BIN"
printf 'FILE DATA.BIN\r\n' > "$work/small/A.TIC"
printf 'FILE DATA.BIN\r\n' > "$work/large/A.TIC"
cp "$work/small/DATA.BIN" "$work/value/DATA.BIN"
control_bytes() { head -c $((7 << 20)) /dev/zero | tr '\0' '\1'; }
{ printf 'FILE DATA.BIN\r\nCRC '; control_bytes; printf '\r\n'; } > "$work/value/A.TIC"
{ printf 'FILE '; control_bytes; printf '\r\n'; } > "$work/name/A.TIC"
echo "peak RSS, 1 KiB data file: $(peak_kib "$work/small") KiB"
echo "peak RSS, 4 GiB data file: $(peak_kib "$work/large") KiB"
# The check leaves each TIC file as it is; a run rewrites the value's.
hostile_kib() {
  cp "$work/$1/A.TIC" "$work/$1/A.TIC.orig"
  peak_kib "$work/$1" -q "$2"
  mv "$work/$1/A.TIC.orig" "$work/$1/A.TIC"
}
for option in --check --log=norkel.log; do
  echo "peak RSS, 7 MiB CRC value ($option): $(hostile_kib value "$option") KiB"
  echo "peak RSS, 7 MiB FILE name ($option): $(hostile_kib name "$option") KiB"
done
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
