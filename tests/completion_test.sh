#!/usr/bin/env bash
# The bash completion of zelpor and zelpor-sample: each line typed so far
# (its words as bash splits them, the last the one being completed) and the
# words offered, as an interactive shell splits at "=" and as one that does
# not.
set -uo pipefail
completion="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir alpha beta "with blank"
touch gamma

failures=0
check() {
  local breaks="$1" expected="$2"
  shift 2
  local got
  got=$(COMP_BREAKS="$breaks" COMPOPT_SHOWN="${COMPOPT_SHOWN:-}" bash --norc --noprofile -c '
    source "$0"
    # A completion that did not load offers nothing, as some cases expect.
    declare -F _zelpor _zelpor_sample >/dev/null || { echo "(not loaded)"; exit; }
    compopt() { local IFS=" "; [ -z "$COMPOPT_SHOWN" ] || echo "compopt $*"; }
    if [ -n "$COMP_BREAKS" ]; then COMP_WORDBREAKS="$COMP_BREAKS"; else unset COMP_WORDBREAKS; fi
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    case $1 in zelpor) _zelpor ;; zelpor-sample) _zelpor_sample ;; esac
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" "${JOIN:- }"' "$completion" "$@")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: [$*] (breaks ${breaks:-unset}): offered '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

with_equals=$' \t\n"'"'"'><=;|&(:'
for breaks in "$with_equals" ""; do
  check "$breaks" "--directory= --dry-run " zelpor --d
  check "$breaks" "--dry-run " zelpor --dr
  check "$breaks" "--undo " zelpor --u
  check "$breaks" "--wait= " zelpor --wa
  check "$breaks" "REPORT RESET " zelpor RE
  check "$breaks" "REPORT RESET " zelpor re
  check "$breaks" "RESET " zelpor -n res
  check "$breaks" "alpha beta with blank " zelpor -C ""
  check "$breaks" "alpha " zelpor --directory a
  check "$breaks" "REPORT RESET " zelpor --directory alpha RE
  check "$breaks" "RESET " zelpor -C alpha res
  check "$breaks" "alpha beta with blank " zelpor -nC ""
  check "$breaks" "60 600 " zelpor --wait 6
  check "$breaks" "REPORT RESET " zelpor --wait 60 re
  check "$breaks" "REPORT RESET " zelpor --dir alpha re
  check "$breaks" "" zelpor --undo ""
  check "$breaks" "" zelpor --undo RE
  check "$breaks" "alpha beta gamma with blank " zelpor REPORT ""
  check "$breaks" "" zelpor RESET ""
  check "$breaks" "alpha beta gamma with blank " zelpor -q report ""
  check "$breaks" "alpha beta with blank " zelpor-sample write ""
  check "$breaks" "--force " zelpor-sample write --f
  check "$breaks" "compare write " zelpor-sample ""
  check "$breaks" "alpha beta with blank " zelpor-sample compare ""
done
# --opt=value: bash gives "--wait" "=" "6" where "=" breaks words, and
# "--wait=6" where it does not; the values offered are then without or with
# what comes before the "=".
check "$with_equals" "60 600 " zelpor --wait = 6
check "" "--wait=60 --wait=600 " zelpor --wait=6
check "$with_equals" "alpha " zelpor --directory = al
check "" "--directory=alpha " zelpor --directory=al
check "$with_equals" "RESET " zelpor --wait = 60 RES
# Names are offered as file names (readline then puts a slash after a
# directory, no blank, and quotes a blank): what the completion asks of it.
COMPOPT_SHOWN=1 JOIN="|" check "" $'compopt -o filenames\nalpha|' zelpor -C al
COMPOPT_SHOWN=1 JOIN="|" check "" $'compopt -o filenames\ngamma|' zelpor REPORT ga
# A directory with a blank is one word offered: words are joined with "|".
JOIN="|" check "" "--directory=with blank|" zelpor --directory=wi
JOIN="|" check "$with_equals" "with blank|" zelpor --directory = wi
JOIN="|" check "" "with blank|" zelpor -C wi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "every completion as expected"
