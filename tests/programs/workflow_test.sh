#!/usr/bin/env bash
# Runs workflow/Snakefile locally with 3 shards on each matrix of examples/
# and checks that the merged pairs file is byte-identical to the one that a
# single vornish run over all the rows writes.
# Usage: tests/programs/workflow_test.sh <bin_dir> [snakemake]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "Usage: $0 <bin_dir> [snakemake]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
snakemake=${2:-snakemake}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache

shards=3
failed=0
for matrix in "$root"/examples/*.txt; do
  name=$(basename "$matrix" .txt)
  dir=$work/$name
  mkdir -p "$dir"
  rows=$(awk '{print $1; exit}' "$matrix")
  last=$((rows - 1))
  cat > "$dir/config.yaml" <<CONFIG
matrix: "$matrix"
shards: $shards
outdir: out
talquin: "$bin/talquin"
vornish: "$bin/vornish"
CONFIG
  if ! "$snakemake" --snakefile "$root/workflow/Snakefile" --directory "$dir" \
      --configfile "$dir/config.yaml" --cores 2 > "$dir/snakemake.log" 2>&1; then
    echo "$name: snakemake failed" >&2
    cat "$dir/snakemake.log" >&2
    failed=1
    continue
  fi

  # The reference: one vornish over every row, on the same talquin files.
  "$bin/vornish" "$dir/single" "$dir/out/alignment.txt" "$dir/out/modified.txt" "$matrix" \
    0 "$last" > "$dir/vornish.log" 2>&1

  range_files=$(find "$dir/out/ranges" -type f | wc -l)
  expected_files=$((rows < shards ? rows : shards))
  if [ "$range_files" -ne "$expected_files" ]; then
    echo "$name: $range_files range files, expected $expected_files" >&2
    failed=1
  elif ! cmp "$dir/single_0_$last" "$dir/out/pairs_0_$last"; then
    echo "$name: merged pairs differ from a single full-range run" >&2
    diff "$dir/single_0_$last" "$dir/out/pairs_0_$last" >&2 || true
    failed=1
  else
    echo "$name: $range_files shards merged, identical to a single run"
  fi

  # With fast: true, talquin --fast; the merged pairs are the same bytes.
  mkdir -p "$dir/fast"
  cp "$dir/config.yaml" "$dir/fast/config.yaml"
  echo "fast: true" >> "$dir/fast/config.yaml"
  if ! "$snakemake" --snakefile "$root/workflow/Snakefile" --directory "$dir/fast" \
      --configfile "$dir/fast/config.yaml" --cores 2 > "$dir/fast/snakemake.log" 2>&1; then
    echo "$name: snakemake with fast: true failed" >&2
    cat "$dir/fast/snakemake.log" >&2
    failed=1
  elif ! cmp "$dir/single_0_$last" "$dir/fast/out/pairs_0_$last"; then
    echo "$name: pairs after talquin --fast differ from the default's" >&2
    failed=1
  else
    echo "$name: fast: true gives the same merged pairs"
  fi
done
exit $failed
