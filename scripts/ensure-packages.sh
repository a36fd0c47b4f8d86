#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# As root it installs them; otherwise with sudo when there is one; where
# neither is possible it prints the one command to run and fails.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -gt 0 ] || exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
# Debian starts a server's services as it installs the package (samba's
# smbd, nmbd and samba-ad-dc, sharing [homes]): the tests start a server of
# their own on 127.0.0.1 and want none of the system's. While these install,
# no service is started; where systemd runs, samba's stay off at boot too.
policy=/usr/sbin/policy-rc.d
made_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# Made by the zelpor tests'"'"' package install, for its duration.\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  made_policy=1
fi
trap '[ -z "$made_policy" ] || $sudo rm -f "$policy"' EXIT
# Another apt or dpkg at work holds its lock: waited for, up to ten minutes.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
echo "(waiting up to ten minutes where another apt or dpkg holds its lock)"
$sudo apt-get "${wait_for_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
if [[ " ${missing[*]} " == *" samba "* ]] && command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  for unit in smbd nmbd samba-ad-dc; do $sudo systemctl disable --now "$unit" >/dev/null 2>&1 || true; done
fi
