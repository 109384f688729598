#!/usr/bin/env bash
# Runs the whole pipeline on one matrix: talquin, then vornish over every row.
# Usage: examples/run-example.sh [matrix_file] [bin_dir] [out_dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
matrix=${1:-$here/example.txt}
bin=${2:-$here/../build/release}
out=${3:-$here/../build/example}
mkdir -p "$out"
rows=$(awk '{print $1; exit}' "$matrix")
"$bin/talquin" "$out/alignment.txt" "$out/modified.txt" "$matrix"
"$bin/vornish" "$out/pairs" "$out/alignment.txt" "$out/modified.txt" "$matrix" 0 $((rows - 1))
echo
echo "== $out/pairs_0_$((rows - 1)): every column each row receives in an optimal assignment"
cat "$out/pairs_0_$((rows - 1))"
