#!/usr/bin/env bash
# Configures and builds one preset (default: "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/ensure-packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
