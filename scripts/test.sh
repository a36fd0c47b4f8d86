#!/usr/bin/env bash
# Builds one preset (default: "default") and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/ensure-packages.sh tmux groff-base lintian dpkg-dev debhelper file util-linux samba smbclient rsync logrotate systemd
scripts/build.sh "$preset"
ctest --preset "$preset"
