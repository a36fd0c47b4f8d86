#!/usr/bin/env bash
# Builds Zelpor, writes the sample message base into a fresh scratch
# directory, runs Zelpor there (the panel shows on the terminal), then prints
# the run's log block and the closing lines of every rewritten message.
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
scripts/build.sh --program default
scratch="$top/scratch"
rm -rf "$scratch"
build/default/zelpor-sample write "$scratch"
status=0
(cd "$scratch" && "$top/build/default/zelpor") || status=$?
if [ -t 0 ] && [ -t 1 ]; then
  read -r -p "Zelpor ended with exit status $status. Press Enter to see its log and what it changed. "
fi
echo
echo "== The run's block in $scratch/ZELPOR.LOG =="
tr -d '\n' < "$scratch/ZELPOR.LOG" | tr '\r' '\n' | sed -n '/^-\{69\}$/,$p'
echo
echo "== The rewritten messages, before and after =="
build/default/zelpor-sample compare "$scratch"
exit "$status"
