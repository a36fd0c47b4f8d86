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
ls -R "$prefix"
