#!/bin/sh
# The example services and timers as cmake --install puts them, read by
# systemd: every key known, the hardening accepted, the program there at the
# installed path; each service's exposure as systemd-analyze security rates
# it offline 2.0 or less, with none of the settings it would want left out
# that the run does not need.
#   tests/systemd_units_test.sh BUILD_DIR
set -eu
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is missing: skipped"; exit 77; }
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
examples="$prefix/share/doc/zelpor/examples"
for service in zelpor zelpor-report; do
  grep -q "^ExecStart=$prefix/bin/zelpor " "$examples/$service.service" ||
    { echo "$service.service does not start the installed program"; exit 1; }
done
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
  echo "$service.service: exposure $exposure"
done
grep -q '^Persistent=true$' "$examples/zelpor.timer"
grep -q '^Type=oneshot$' "$examples/zelpor.service"
# The shipped ZELPOR.CTL's directories are the ones the service may write.
grep -q '^QuickBBS_Path /srv/bbs/msgbase' "$prefix/share/doc/zelpor/examples/ZELPOR.CTL"
grep -q '^LogFile_Path  /var/log/zelpor/' "$prefix/share/doc/zelpor/examples/ZELPOR.CTL"
echo "the services and timers verified"
