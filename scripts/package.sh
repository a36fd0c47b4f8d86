#!/usr/bin/env bash
# Builds the Debian package from the source package in debian/, as a
# distribution does: dpkg-buildpackage in a clean copy of the tree (the files
# git tracks), the source package and the binary one, with the unit tests
# unless DEB_BUILD_OPTIONS says nocheck, then lintian on the .changes at its
# most pedantic.
#   scripts/package.sh [DIR]    the package in DIR (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh debhelper cmake libncurses-dev dpkg-dev file lintian libgtest-dev libgmock-dev
out="${1:-build/package}"
version="$(dpkg-parsechangelog -S Version)"
rm -rf "$out"
mkdir -p "$out/zelpor-$version"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$out/zelpor-$version"
# The source package and the binary one, as a distribution builds them;
# DEB_BUILD_OPTIONS (nocheck) passes through.
(cd "$out/zelpor-$version" && dpkg-buildpackage -us -uc >../build.log 2>&1) || { cat "$out/build.log"; exit 1; }
changes="$(ls "$out"/zelpor_"$version"_*.changes)"
ls "$out"/*.deb
findings="$(lintian --pedantic -I --fail-on none "$changes" 2>&1 | grep -v '^running with root privileges' || true)"
if [ -n "$findings" ]; then
  echo "$findings"
  echo "lintian: the findings above are neither mended nor overridden" >&2
  exit 1
fi
echo "lintian --pedantic -I: nothing"
