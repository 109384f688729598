#!/bin/bash
# The exact engine's solver against scipy on the same matrices, side by
# side: each line gives scipy's and our solve times (median of 3 each).
#   bench/exact_engine_compare.sh [dir]    (default /tmp/exact_engine_bench)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-/tmp/exact_engine_bench}
mkdir -p "$dir" build
cmake --preset bench >/dev/null && cmake --build --preset bench -j2 --target exact_engine_timer >/dev/null
[ -f "$dir/cases.txt" ] || /usr/bin/python3 bench/exact_engine_matrices.py write "$dir"
while read -r name rows columns kind; do
  scipy=$(/usr/bin/python3 bench/exact_engine_matrices.py time "$dir" "$name")
  echo "$name ${rows}x$columns scipy ${scipy%% *} s (cost ${scipy##* })"
  build/bench/bench/exact_engine_timer "$dir/$name.bin" "$rows" "$columns" "$kind"
done < "$dir/cases.txt"
