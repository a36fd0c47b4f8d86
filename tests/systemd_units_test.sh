#!/bin/sh
# The example service and timer are what systemd reads without a word of
# complaint: every key known, the hardening accepted, the program there.
#   tests/systemd_units_test.sh DOCS_DIR ZELPOR_BINARY
set -eu
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is missing: skipped"; exit 77; }
docs="$1"
binary="$2"
units="$(mktemp -d)"
trap 'rm -rf "$units"' EXIT
# The program as it is built, where the example names the installed one.
sed "s|/usr/bin/zelpor|$binary|" "$docs/zelpor.service" > "$units/zelpor.service"
cp "$docs/zelpor.timer" "$units/zelpor.timer"
said="$(systemd-analyze verify --man=no "$units/zelpor.service" "$units/zelpor.timer" 2>&1)" || { echo "$said"; exit 1; }
if [ -n "$said" ]; then
  echo "$said"
  exit 1
fi
grep -q '^Persistent=true$' "$units/zelpor.timer"
grep -q '^Type=oneshot$' "$units/zelpor.service"
echo "zelpor.service and zelpor.timer verified"
