#!/usr/bin/env bash
# Configures and builds one preset (default: "default"), every target, or
# with --program only the program and the sample base writer, which need no
# test libraries.
#   scripts/build.sh [--program] [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
packages=(cmake ninja-build g++ libncurses-dev)
if [ "${1:-}" = "--program" ]; then
  shift
  targets=(--target zelpor zelpor-sample)
else
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev)
fi
preset="${1:-default}"
scripts/ensure-packages.sh "${packages[@]}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "${targets[@]}"
