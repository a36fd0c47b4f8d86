#!/usr/bin/env bash
# Builds the Debian package as a distribution would (Release, hardened, the
# program alone), then checks it with lintian where lintian is installed.
#   scripts/package.sh            the package in build/package/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++ libncurses-dev dpkg-dev file
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELPOR_HARDEN=ON \
  -DZELPOR_BUILD_TESTS=OFF -DZELPOR_BUILD_BENCHMARKS=OFF -DZELPOR_STATIC_RUNTIME=OFF >/dev/null
cmake --build build/package
(cd build/package && rm -f ./*.deb && cpack -G DEB >/dev/null)
deb="$(ls build/package/*.deb)"
echo "$deb"
dpkg-deb --contents "$deb" | awk '{print $6}'
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb"
  echo "lintian: no errors, no warnings"
else
  echo "lintian is not installed: the package was not checked"
fi
