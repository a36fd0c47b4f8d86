#!/usr/bin/env bash
# Without root and without sudo, the scripts print the one apt-get line to
# run and fail. Needs root to run the script as another user; skipped
# (status 77) otherwise, and where sudo is installed.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 || { echo "not root: skipped"; exit 77; }
command -v sudo >/dev/null 2>&1 && { echo "sudo is installed: skipped"; exit 77; }
output="$(setpriv --reuid=65534 --regid=65534 --clear-groups scripts/ensure-packages.sh zelpor-no-such-package 2>&1)"
status=$?
echo "$output"
[ "$status" -ne 0 ] || { echo "the script did not fail"; exit 1; }
grep -qx '  apt-get install zelpor-no-such-package' <<<"$output" || { echo "no apt-get line"; exit 1; }
