#!/usr/bin/env bash
# Builds Zelpor and runs it once in a fresh scratch directory, then shows the
# run log it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default
scratch="$PWD/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$scratch" && "$OLDPWD/build/default/zelpor")
echo
echo "== ZELPOR.LOG =="
tr '\r' '\n' < "$scratch/ZELPOR.LOG" | sed '/^$/d'
