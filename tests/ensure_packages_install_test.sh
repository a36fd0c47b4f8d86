#!/usr/bin/env bash
# As root, the install of the tests' packages: apt-get waits for another
# apt's or dpkg's lock, no service is started while the packages install (a
# policy-rc.d that says 101, made only where there is none and gone after),
# and samba's services are disabled where systemd runs. apt-get, dpkg-query
# and systemctl are stand-ins of the test's own: nothing is installed.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
log="$stubs/log"
cat > "$stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$*" >> "$log"
case " \$* " in *" install "*)
  if [ -x /usr/sbin/policy-rc.d ]; then /usr/sbin/policy-rc.d smbd start; echo "policy \$?" >> "$log"; else echo "no policy" >> "$log"; fi ;;
esac
exit 0
STUB
cat > "$stubs/systemctl" <<STUB
#!/bin/sh
echo "systemctl \$*" >> "$log"
STUB
chmod +x "$stubs"/*
policy_before="$(cat /usr/sbin/policy-rc.d 2>/dev/null || echo '(none)')"
PATH="$stubs:$PATH" scripts/ensure-packages.sh samba >/dev/null || { echo "the install failed"; cat "$log"; exit 1; }
cat "$log"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$(grep -c -- '^apt-get -o DPkg::Lock::Timeout=600 ' "$log")" = 2 ] || fail "apt-get does not wait for the lock"
grep -qx 'policy 101' "$log" || fail "a service could start while the packages install"
[ "$(cat /usr/sbin/policy-rc.d 2>/dev/null || echo '(none)')" = "$policy_before" ] ||
  fail "policy-rc.d is not as it was before the install"
if [ -d /run/systemd/system ]; then
  for unit in smbd nmbd samba-ad-dc; do
    grep -qx "systemctl disable --now $unit" "$log" || fail "$unit is not disabled"
  done
else
  echo "(systemd is not running here: the disabling of samba's services is not tried)"
fi
[ "$failures" -eq 0 ] || exit 1
echo "the install starts no service and waits for the lock"
