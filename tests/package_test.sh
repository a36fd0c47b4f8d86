#!/usr/bin/env bash
# The Debian package: built from debian/ by dpkg-buildpackage, source and
# binary, with its unit tests, and lintian-clean at --pedantic -I
# (scripts/package.sh); what it holds, its control fields, a version that is
# the program's, its autopkgtest on the unpacked package, and a second build,
# in another directory at another time and umask and without the tests, that
# gives the same .deb byte for byte.
# Skipped (status 77) where dpkg-buildpackage or lintian is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: the package test is skipped"; exit 77; }
done
first="build/package"
second="$(mktemp -d /tmp/zelpor-package.XXXXXX)"
trap 'rm -rf "$second"' EXIT
DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=2" scripts/package.sh "$first"
version="$(dpkg-parsechangelog -S Version)"
deb="$first/zelpor_${version}_$(dpkg --print-architecture).deb"

# The package's build of the tests, with Debian's flags, warns of nothing
# the test code leaves unchecked.
if grep -q 'Wunused-result' "$first/build.log"; then
  grep 'Wunused-result' "$first/build.log"
  exit 1
fi
# Its unit tests ran as many at once as parallel= asked.
grep -q "ctest --label-regex '^unit$' -j2" "$first/build.log" || { echo "the unit tests did not run two at once"; exit 1; }

contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
for file in ./usr/bin/zelpor ./usr/bin/zelpor-sample ./usr/share/man/man1/zelpor.1.gz \
            ./usr/share/man/man1/zelpor-sample.1.gz ./usr/share/man/man5/zelpor.ctl.5.gz \
            ./usr/share/doc/zelpor/copyright ./usr/share/doc/zelpor/changelog.gz ./usr/share/doc/zelpor/README \
            ./usr/share/doc/zelpor/examples/ZELPOR.CTL ./usr/share/doc/zelpor/examples/zelpor.logrotate \
            ./usr/share/doc/zelpor/examples/zelpor.service ./usr/share/doc/zelpor/examples/zelpor.timer \
            ./usr/share/doc/zelpor/examples/zelpor-report.service ./usr/share/doc/zelpor/examples/zelpor-report.timer \
            ./usr/share/bash-completion/completions/zelpor ./usr/share/bash-completion/completions/zelpor-sample; do
  grep -qx "$file" <<<"$contents" || { echo "missing from the package: $file"; exit 1; }
done
if grep -q 'README.md' <<<"$contents"; then echo "the developers' README is in the package"; exit 1; fi
dpkg-deb --field "$deb" Depends | grep -q 'libtinfo6 (>= ' || { echo "Depends names no libtinfo6"; exit 1; }

# The packaged program runs, and its version is the package's.
root="$(mktemp -d)"
dpkg-deb -x "$deb" "$root"
program_version="$("$root/usr/bin/zelpor" -V | head -1)"
[ "$program_version" = "zelpor $version/t" ] || { echo "zelpor -V says '$program_version', the package $version"; exit 1; }
# The example control file is one the program reads as it stands.
cp "$root/usr/share/doc/zelpor/examples/ZELPOR.CTL" "$root/ZELPOR.CTL"
("$root/usr/bin/zelpor" -C "$root" --dry-run > "$root/preview.txt" 2>&1) || true
grep -q 'Find_String     "--- QuickBBS 2.76"  (line 6)' "$root/preview.txt" || { cat "$root/preview.txt"; exit 1; }
# The package's own autopkgtest, on the programs as the package installs them.
PATH="$root/usr/bin:$PATH" AUTOPKGTEST_TMP="$(mktemp -d)" sh debian/tests/installed-run
# No path of the build is left in what is installed.
if grep -rqa "$PWD" "$root/usr"; then echo "a build path is in the package"; exit 1; fi
rm -rf "$root"

# The same commit again, elsewhere, later, under another umask and without
# the tests (nocheck): the same .deb.
sleep 2
(umask 0002 && DEB_BUILD_OPTIONS=nocheck scripts/package.sh "$second" >/dev/null)
for built in "$first"/*.deb; do
  other="$second/$(basename "$built")"
  if ! cmp -s "$built" "$other"; then
    echo "two builds differ: $built $other"
    command -v diffoscope >/dev/null 2>&1 && diffoscope "$built" "$other" | head -50
    exit 1
  fi
done
echo "package test: passed; two builds are the same byte for byte"
