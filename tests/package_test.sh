#!/usr/bin/env bash
# The Debian package: what it holds, its control fields, and lintian with no
# error or warning. Skipped (status 77) where lintian is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v lintian >/dev/null 2>&1 || { echo "lintian is not installed: the package test is skipped"; exit 77; }
output="$(scripts/package.sh 2>&1)" || { echo "$output"; exit 1; }
echo "$output"
deb="$(ls build/package/*.deb)"
contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
for file in ./usr/bin/zelpor ./usr/bin/zelpor-sample ./usr/share/man/man1/zelpor.1.gz \
            ./usr/share/man/man1/zelpor-sample.1.gz ./usr/share/doc/zelpor/copyright \
            ./usr/share/doc/zelpor/changelog.Debian.gz ./usr/share/doc/zelpor/README.md \
            ./usr/share/doc/zelpor/examples/ZELPOR.CTL; do
  grep -qx "$file" <<<"$contents" || { echo "missing from the package: $file"; exit 1; }
done
dpkg-deb --field "$deb" Depends | grep -q 'libc6 (>= ' || { echo "Depends carries no versions"; exit 1; }
# The example control file is one the program reads as it stands.
example="$(mktemp -d)"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zelpor/examples/ZELPOR.CTL > "$example/ZELPOR.CTL"
(cd "$example" && "$OLDPWD/build/package/zelpor" --dry-run > preview.txt 2>&1) || true
grep -q 'Find_String     "--- QuickBBS 2.76"  (line 6)' "$example/preview.txt" || { cat "$example/preview.txt"; exit 1; }
rm -rf "$example"
echo "package test: passed"
