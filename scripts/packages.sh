# What the parts of the test command need from Debian (scripts/packages.txt)
# and whether this machine has it. Sourced by scripts/test and the parts.

packages_table=$(dirname "${BASH_SOURCE[0]}")/packages.txt

# packages_lacking PART [optional]: the packages PART needs, or with
# "optional" the ones it uses when present, that are missing here, one a line.
packages_lacking() {
  local wanted=$1 package probe parts name
  [ "${2:-}" != optional ] || wanted="$1?"
  while read -r package probe parts; do
    case $package in '' | '#'*) continue ;; esac
    for name in $parts; do
      [ "$name" = "$wanted" ] || continue
      case $probe in
        */*) compgen -G "$probe" >/dev/null || echo "$package" ;;
        *) command -v "$probe" >/dev/null 2>&1 || echo "$package" ;;
      esac
    done
  done <"$packages_table"
}

# install_lacking_packages PART...: as root with apt-get, installs every
# package the parts need or use that is missing, in one apt-get call.
install_lacking_packages() {
  local part missing
  missing=$(for part; do
    packages_lacking "$part"
    packages_lacking "$part" optional
  done | sort -u | xargs)
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "=== missing, not installed (that needs root and apt-get): $missing"
    return 0
  fi
  echo "=== installing $missing"
  # shellcheck disable=SC2086 # one word a package
  if ! { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null; }; then
    echo "=== apt-get failed; the parts that lack a package are skipped"
  fi
}

# require_packages PART: ends a part that lacks a package it needs, saying
# which (status 0: a skip is no failure).
require_packages() {
  local lacking
  lacking=$(packages_lacking "$1" | xargs)
  [ -z "$lacking" ] || {
    echo "$1: skipped: lacks $lacking (./scripts/test installs them when run as root)"
    exit 0
  }
}

# note_skip WHAT REASON: says that the check WHAT was skipped and why, and
# adds it to the file NORKEL_SKIP_LOG names, for the test command's last line
# (as scripts/configure.sh's run_tests does for tests).
note_skip() {
  echo "skipped: $1: $2" | tee -a "${NORKEL_SKIP_LOG:-/dev/null}"
}
