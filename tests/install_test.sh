#!/bin/sh
# cmake --install puts the programs and the user's documentation under the
# prefix.
#   tests/install_test.sh BUILD_DIR
set -eu
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for program in bin/zelpor bin/zelpor-sample; do
  test -x "$prefix/$program" || { echo "not installed: $program"; exit 1; }
done
for file in share/man/man1/zelpor.1 share/man/man1/zelpor-sample.1 share/man/man5/zelpor.ctl.5 \
            share/doc/zelpor/README share/doc/zelpor/examples/ZELPOR.CTL share/doc/zelpor/examples/zelpor.logrotate \
            share/doc/zelpor/examples/zelpor.service share/doc/zelpor/examples/zelpor.timer \
            share/doc/zelpor/examples/zelpor-report.service share/doc/zelpor/examples/zelpor-report.timer \
            share/bash-completion/completions/zelpor share/bash-completion/completions/zelpor-sample; do
  test -f "$prefix/$file" || { echo "not installed: $file"; exit 1; }
done
# What names the installed places names this prefix's.
for file in share/man/man1/zelpor.1 share/man/man5/zelpor.ctl.5 share/doc/zelpor/README \
            share/doc/zelpor/examples/zelpor.service share/doc/zelpor/examples/zelpor-report.service; do
  if grep -q '/usr/share/doc/zelpor\|/usr/bin/zelpor' "$prefix/$file"; then
    echo "$file names /usr's places, not this install's:"
    grep -n '/usr/share/doc/zelpor\|/usr/bin/zelpor' "$prefix/$file"
    exit 1
  fi
done
grep -q "$prefix/share/doc/zelpor/examples/zelpor.service" "$prefix/share/man/man1/zelpor.1" ||
  { echo "zelpor.1 does not name the installed example service"; exit 1; }
grep -q "$prefix/share/doc/zelpor/examples/ZELPOR.CTL" "$prefix/share/doc/zelpor/README" ||
  { echo "README does not name the installed example ZELPOR.CTL"; exit 1; }
ls -R "$prefix"
