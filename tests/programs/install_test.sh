#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks the layout: both
# programs under bin/ answering --version, both pages under share/man/man1.
# When groff is there, the pages must also format without a warning.
# Usage: tests/programs/install_test.sh <build_dir> <version>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "Usage: $0 <build_dir> <version>" >&2
  exit 2
fi
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" > "$prefix/install.log"

failed=0
for program in talquin vornish; do
  page=$prefix/share/man/man1/$program.1
  if [ ! -x "$prefix/bin/$program" ]; then
    echo "missing: bin/$program" >&2
    failed=1
  elif [ "$("$prefix/bin/$program" --version)" != "$program $version" ]; then
    echo "bin/$program --version does not print '$program $version'" >&2
    failed=1
  fi
  if [ ! -f "$page" ]; then
    echo "missing: share/man/man1/$program.1" >&2
    failed=1
  elif command -v groff > /dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
      echo "$program.1 formats with warnings:" >&2
      echo "$warnings" >&2
      failed=1
    fi
  fi
done
[ $failed -ne 0 ] || echo "installed: bin/talquin bin/vornish share/man/man1/talquin.1 vornish.1"
exit $failed
