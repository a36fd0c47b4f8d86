#!/bin/sh
# The example services and timers as cmake --install puts them, read by
# systemd: every key known, the hardening accepted, the program there at the
# installed path; each service's exposure as systemd-analyze security rates
# it offline 2.0 or less, with none of the settings it would want left out
# that the run does not need.
#   tests/systemd_units_test.sh BUILD_DIR
set -eu
# systemd-analyze marks a setting left out with a glyph only under UTF-8
# (under C it prints "-"): the table is read under a locale that has it.
export LC_ALL=C.UTF-8
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is missing: skipped"; exit 77; }
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
examples="$prefix/share/doc/zelpor/examples"
# Both wait for another run or the board's lock rather than stop at once.
grep -qx "ExecStart=$prefix/bin/zelpor --wait=300" "$examples/zelpor.service" ||
  { echo "zelpor.service does not start the installed program with --wait"; exit 1; }
grep -qx "ExecStart=$prefix/bin/zelpor --wait=300 REPORT /var/log/zelpor/WEEKLY.TXT" "$examples/zelpor-report.service" ||
  { echo "zelpor-report.service does not start the installed program's report with --wait"; exit 1; }
said="$(systemd-analyze verify --man=no "$examples"/zelpor*.service "$examples"/zelpor*.timer 2>&1)" ||
  { echo "$said"; exit 1; }
if [ -n "$said" ]; then
  echo "$said"
  exit 1
fi
for service in zelpor zelpor-report; do
  report="$(systemd-analyze security --offline=true "$examples/$service.service" 2>&1)"
  exposure="$(printf '%s\n' "$report" | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')"
  [ -n "$exposure" ] || { echo "$report"; exit 1; }
  printf '%s\n' "$report" | grep -q "✓" || { echo "$report"; echo "no setting marked as the table marks them"; exit 1; }
  awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || { echo "$report"; echo "$service: exposure $exposure"; exit 1; }
  # What the run does not need stays shut.
  for setting in SystemCallFilter RestrictAddressFamilies IPAddressDeny RemoveIPC ProtectProc PrivateMounts \
                 UMask ProtectSystem ProtectHome PrivateNetwork CapabilityBoundingSet NoNewPrivileges; do
    if printf '%s\n' "$report" | grep "✗" | grep -q "$setting"; then
      echo "$report"
      echo "$service: $setting is wanted"
      exit 1
    fi
  done
  # It may write the base's directory and the log's, and nothing else.
  [ "$(grep -c '^ReadWritePaths=' "$examples/$service.service")" = 1 ] &&
    grep -qx 'ReadWritePaths=/srv/bbs/msgbase' "$examples/$service.service" &&
    grep -qx 'LogsDirectory=zelpor' "$examples/$service.service" ||
    { echo "$service.service may write more than the base's and the log's directories"; exit 1; }
  # The lock's holder is named from /proc: its other processes stay in view.
  if grep -q '^ProcSubset=' "$examples/$service.service"; then
    echo "$service.service hides the processes the lock's holder is named from"
    exit 1
  fi
  echo "$service.service: exposure $exposure"
done
# A night or a week missed while the machine was off is run when it is on.
for timer in zelpor zelpor-report; do
  grep -q '^Persistent=true$' "$examples/$timer.timer" || { echo "$timer.timer is not persistent"; exit 1; }
done
grep -q '^Type=oneshot$' "$examples/zelpor.service"
# The shipped ZELPOR.CTL's directories are the ones the service may write.
grep -q '^QuickBBS_Path /srv/bbs/msgbase' "$prefix/share/doc/zelpor/examples/ZELPOR.CTL"
grep -q '^LogFile_Path  /var/log/zelpor/' "$prefix/share/doc/zelpor/examples/ZELPOR.CTL"
echo "the services and timers verified"
