#!/usr/bin/env bash
# Reruns talquin and a full-range vornish on examples/<name>.txt and compares
# the three files byte for byte with examples/expected/<name>/.
# Usage: tests/programs/examples_test.sh <bin_dir> [--update] <name>...
#   --update  writes the expected files instead of comparing (review the diff!)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "Usage: $0 <bin_dir> [--update] <name>..." >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
shift
update=no
if [ "$1" = --update ]; then
  update=yes
  shift
fi
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
for name in "$@"; do
  matrix=$examples/$name.txt
  expected=$examples/expected/$name
  out=$work/$name
  mkdir -p "$out"
  rows=$(awk '{print $1; exit}' "$matrix")
  pairs=pairs_0_$((rows - 1))
  "$bin/talquin" "$out/alignment.txt" "$out/modified.txt" "$matrix" > "$out/talquin.log" 2>&1
  "$bin/vornish" "$out/pairs" "$out/alignment.txt" "$out/modified.txt" "$matrix" \
    0 $((rows - 1)) > "$out/vornish.log" 2>&1
  for file in alignment.txt modified.txt "$pairs"; do
    if [ "$update" = yes ]; then
      mkdir -p "$expected"
      cp "$out/$file" "$expected/$file"
    elif ! cmp "$expected/$file" "$out/$file"; then
      echo "$name: $file differs from examples/expected/$name/$file" >&2
      diff "$expected/$file" "$out/$file" >&2 || true
      failed=1
    fi
  done
  [ "$update" = yes ] || [ $failed -ne 0 ] || echo "$name: all three files as expected"
done
exit $failed
