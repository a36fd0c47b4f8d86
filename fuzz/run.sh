#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a given time on its seed corpus.
#   fuzz/run.sh [SECONDS] [TARGET...]     (default: 30 seconds, every target)
# Findings land in build/fuzz/findings/<target>/; the growing corpus in
# build/fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(control_file_fuzzer tear_rules_fuzzer run_fuzzer undo_log_fuzzer)
scripts/ensure-packages.sh cmake ninja-build clang libclang-rt-14-dev libncurses-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
rm -rf build/fuzz/seeds
build/fuzz/make_fuzz_seeds build/fuzz/seeds
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"
  echo "== $target for ${seconds}s"
  # Standard output is closed: a run's stop lines and reports would fill the log.
  "build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$target/" "build/fuzz/corpus/$target" "build/fuzz/seeds/$target" \
    2>&1 | grep -aE '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' || true
  if [ -n "$(ls -A "build/fuzz/findings/$target")" ]; then
    echo "$target: findings in build/fuzz/findings/$target" >&2
    exit 1
  fi
done
