#!/usr/bin/env bash
# Checks the example systemd units with systemd-analyze verify.
#   verify_units.sh BUILT_NORKEL UNITS_DIR [MANUAL_PAGE]
# verify needs no running systemd: it loads the units into a private manager,
# so this works in a container too. Exits 77 (skipped) without systemd-analyze.
set -euo pipefail

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SystemdUnits: skipped: systemd-analyze is not installed (Debian's package systemd)"
  exit 77
fi
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILT_NORKEL UNITS_DIR [MANUAL_PAGE]" >&2
  exit 2
fi
fail() {
  echo "SystemdUnits: $*"
  exit 1
}
if [ ! -f "$1" ] || [ ! -x "$1" ]; then fail "$1 is not an executable file"; fi
binary=$(realpath "$1")
units=$2

# A name with blanks, quotes or backslashes would need unit-file quoting.
case $binary in
  *[[:space:]\"\'\\]*) fail "cannot put $binary on an ExecStart line" ;;
esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# verify refuses an ExecStart whose program does not exist, so the copies run
# the built binary instead of the installed one.
for name in norkel.service norkel.path; do
  [ -s "$units/$name" ] || fail "$units/$name is missing or empty"
done
grep -q '^ExecStart=/usr/bin/norkel ' "$units/norkel.service" ||
  fail "norkel.service does not run /usr/bin/norkel"
for name in norkel.service norkel.path; do
  text=$(<"$units/$name")
  printf '%s\n' "${text//\/usr\/bin\/norkel/${binary//%/%%}}" >"$scratch/$name"
done

# verify does not complain when the unit a path unit triggers does not exist.
target=$(sed -n 's/^Unit=//p' "$scratch/norkel.path" | tail -n 1)
target=${target:-norkel.service}
[ -f "$scratch/$target" ] || fail "norkel.path triggers $target, which is not among the units"

# Documentation=man:norkel(1) is checked against the page the build made;
# without it verify would look for an installed page.
flags=()
page=${3:-}
if [ -n "$page" ] && [ -f "$page" ]; then
  mkdir -p "$scratch/man/man1"
  cp "$page" "$scratch/man/man1/"
  export MANPATH="$scratch/man"
else
  flags+=(--man=no)
fi
# Only our units, not the stock units they depend on. Naming the mode also
# makes verify exit non-zero on warnings such as unknown keys.
if systemd-analyze verify --help 2>&1 | grep -q -- --recursive-errors; then
  flags+=(--recursive-errors=no)
fi

set +e
report=$(SYSTEMD_LOG_LEVEL=info SYSTEMD_LOG_COLOR=0 SYSTEMD_LOG_TARGET=console \
  systemd-analyze verify "${flags[@]}" "$scratch/norkel.service" "$scratch/norkel.path" 2>&1)
status=$?
set -e

# Some findings (an odd User= name, say) leave the status at 0 and do not
# name the unit, so any output at all counts as a failure.
if [ $status -ne 0 ] || [ -n "$report" ]; then
  [ -z "$report" ] || printf '%s\n' "$report"
  fail "systemd-analyze verify found problems (status $status)"
fi
echo "SystemdUnits: norkel.service and norkel.path pass systemd-analyze verify" \
  "($(systemd-analyze --version | head -n 1))"
