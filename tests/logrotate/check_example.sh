#!/usr/bin/env bash
# Checks the logrotate stanza of the examples with logrotate -d and a scratch
# state file (-s), over a scratch log in a folder that a group other than
# root may write to (mode 0775), as a file-echo account's log folder often
# is: the stanza, its log's name and its su and create accounts made the
# test's own, must pass without an error, and the same stanza without its su
# line must be refused (as root, when logrotate looks at the folder).
#   check_example.sh STANZA
# Exits 77 (skipped) when logrotate is not installed.
set -euo pipefail

logrotate=$(command -v logrotate || echo /usr/sbin/logrotate)
if [ ! -x "$logrotate" ]; then
  echo "LogrotateExample: skipped: logrotate is not installed (Debian's package logrotate)"
  exit 77
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 STANZA" >&2
  exit 2
fi
fail() {
  echo "LogrotateExample: $*"
  exit 1
}
stanza=$1
grep -q '^/var/log/ftn/norkel.log {$' "$stanza" || fail "$stanza does not rotate /var/log/ftn/norkel.log"
grep -q '^[[:space:]]*su ftn ftn$' "$stanza" || fail "$stanza has no 'su ftn ftn' line"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/log"
echo "2026-12-24 10:00:03 A.TIC: FIXED A.ZIP CBF43926 (old 1)" >"$scratch/log/norkel.log"
# As root the folder is given another group (one that needs no name), since
# logrotate trusts a folder that only root's group may write to.
[ "$(id -u)" -ne 0 ] || chgrp 65534 "$scratch/log"
chmod 0775 "$scratch/log"
sed -e "s|/var/log/ftn/norkel.log|$scratch/log/norkel.log|" \
  -e "s/ftn ftn\$/$(id -un) $(id -gn)/" "$stanza" >"$scratch/norkel"
grep -v '^[[:space:]]*su ' "$scratch/norkel" >"$scratch/without-su"

# rotate STANZA: logrotate's debug run over STANZA, its output in $scratch/out.
rotate() {
  rm -f "$scratch/state"
  "$logrotate" -d -s "$scratch/state" "$1" >"$scratch/out" 2>&1
}
rotate "$scratch/norkel" && ! grep -q '^error:' "$scratch/out" || {
  cat "$scratch/out"
  fail "logrotate -d refuses the stanza"
}
grep -q "considering log $scratch/log/norkel.log" "$scratch/out" || {
  cat "$scratch/out"
  fail "logrotate -d did not consider the log"
}
# logrotate looks at the folder's permissions only when it runs as root.
if [ "$(id -u)" -eq 0 ] &&
  { rotate "$scratch/without-su" || ! grep -q 'insecure permissions' "$scratch/out"; }; then
  cat "$scratch/out"
  fail "without its su line the stanza was not refused: the folder did not show the fault"
fi
echo "LogrotateExample: logrotate -d takes the stanza over a log folder of mode 0775" \
  "($("$logrotate" --version 2>&1 | head -n 1))"
