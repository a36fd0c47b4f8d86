#!/usr/bin/env bash
# Builds Zelpor quietly, writes the sample message base into a fresh scratch
# directory, shows what a run would do there (the preview), runs Zelpor (the
# panel shows on the terminal), then prints the run's exit status, its log
# block with a line on what each kind of log line means, and the closing lines
# of every rewritten message.
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
build_log="$top/build/demo-build.log"
mkdir -p "$top/build"
echo "Building zelpor and zelpor-sample (the build's output goes to $build_log) ..."
if ! scripts/build.sh --program default > "$build_log" 2>&1; then
  cat "$build_log"
  exit 1
fi
scratch="$top/scratch"
rm -rf "$scratch"
build/default/zelpor-sample write "$scratch"
pause() {
  if [ -t 0 ] && [ -t 1 ]; then read -r -p "$1 "; fi
}
echo
echo "== What a run would do on the sample base in $scratch (zelpor --dry-run) =="
(cd "$scratch" && "$top/build/default/zelpor" --dry-run) || true
pause "That was the preview; nothing was written. Press Enter to run Zelpor for real."
status=0
(cd "$scratch" && "$top/build/default/zelpor") || status=$?
echo
echo "Zelpor ended with exit status $status (0: the run completed; README.md's \"Exit statuses\" says what any other number means)."
pause "Press Enter to see its log and what it changed."
echo
echo "== The run's block in $scratch/ZELPOR.LOG =="
tr -d '\n' < "$scratch/ZELPOR.LOG" | tr '\r' '\n' | sed -n '/^-\{69\}$/,$p'
echo
echo "== What the kinds of lines mean =="
echo " %  ... Done      the tear line was replaced (Normal: in the last record; Shifted: moved from the record"
echo "                  before it; Complex: across the boundary of the last two records)"
echo " !  Processing Failed      marked for export, but the text was not where Zelpor looks; unchanged, counted"
echo " !  Message Was Deleted    a deleted message; unchanged, not counted"
echo " !  Tearline Was Not Found not marked as outgoing echomail; nothing was searched, not counted"
echo " !  Already Rewritten      an earlier run rewrote it; not stamped or counted again"
echo
echo "== The rewritten messages, before and after =="
build/default/zelpor-sample compare "$scratch"
exit "$status"
