#!/usr/bin/env bash
# Runs workflow/Snakefile locally with 3 shards on each matrix of examples/
# and checks that the merged pairs file is byte-identical to the one that a
# single vornish run over all the rows writes; then the three matrices as
# one batch (a matrices: list, then a glob), each merged pairs file against
# a single vornish run and summary.tsv against the files.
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

  # within and regrets: the merged pairs and regrets files are those of a
  # single vornish --within --regrets run.
  mkdir -p "$dir/within"
  cp "$dir/config.yaml" "$dir/within/config.yaml"
  printf 'within: "1.5"\nregrets: true\n' >> "$dir/within/config.yaml"
  "$bin/vornish" --within 1.5 --regrets "$dir/within_single" "$dir/out/alignment.txt" \
    "$dir/out/modified.txt" "$matrix" 0 "$last" > "$dir/within_vornish.log" 2>&1
  if ! "$snakemake" --snakefile "$root/workflow/Snakefile" --directory "$dir/within" \
      --configfile "$dir/within/config.yaml" --cores 2 > "$dir/within/snakemake.log" 2>&1; then
    echo "$name: snakemake with within and regrets failed" >&2
    cat "$dir/within/snakemake.log" >&2
    failed=1
  elif ! cmp "$dir/within_single_0_$last" "$dir/within/out/pairs_0_$last" ||
       ! cmp "$dir/within_single_0_$last.regrets" "$dir/within/out/pairs_0_$last.regrets"; then
    echo "$name: pairs or regrets within 1.5 differ from a single run" >&2
    failed=1
  else
    echo "$name: within and regrets merged, identical to a single run"
  fi
done

# The batch: one folder per matrix stem, one summary line per matrix.
batch=$work/batch
mkdir -p "$batch"
cat > "$batch/config.yaml" <<CONFIG
matrices: ["$root/examples/example.txt", "$root/examples/wide.txt", "$root/examples/ties.txt"]
shards: $shards
outdir: out
talquin: "$bin/talquin"
vornish: "$bin/vornish"
CONFIG
if ! "$snakemake" --snakefile "$root/workflow/Snakefile" --directory "$batch" \
    --configfile "$batch/config.yaml" --cores 2 > "$batch/snakemake.log" 2>&1; then
  echo "batch: snakemake failed" >&2
  cat "$batch/snakemake.log" >&2
  exit 1
fi
summary=$batch/out/summary.tsv
if [ "$(head -1 "$summary")" != "$(printf 'matrix\trows\tcolumns\tleast_cost\tco_optimal_pairs\ttalquin_seconds\tvornish_seconds\tvornish_longest_shard_seconds\tshards')" ] ||
   [ "$(wc -l < "$summary")" -ne 4 ]; then
  echo "batch: summary.tsv has not a header and three lines" >&2
  cat "$summary" >&2
  failed=1
fi
line=1
for name in example wide ties; do
  matrix=$root/examples/$name.txt
  dir=$batch/out/$name
  read -r rows columns < <(awk 'NR == 1 {print $1, $2}' "$matrix")
  last=$((rows - 1))
  "$bin/vornish" "$batch/single_$name" "$dir/alignment.txt" "$dir/modified.txt" "$matrix" \
    0 "$last" > "$batch/vornish_$name.log" 2>&1
  if ! cmp "$batch/single_${name}_0_$last" "$dir/pairs_0_$last"; then
    echo "batch $name: merged pairs differ from a single full-range run" >&2
    failed=1
    continue
  fi
  # The summary line: the matrix, its shape, the cost of the alignment (the
  # examples hold integers), the number of optimal pairs, the shards.
  line=$((line + 1))
  cost=$(awk 'NR == FNR { if (FNR > 1 && NF) column[FNR - 2] = $1; next }
              FNR == 1 { next } { for (k = 1; k <= NF; k++) if (column[FNR - 2] == k - 1) sum += $k }
              END { print sum }' "$dir/alignment.txt" "$matrix")
  pairs=$(awk 'NR > 1 { n += NF } END { print n }' "$dir/pairs_0_$last")
  expected=$(printf '%s\t%s\t%s\t%s\t%s' "$matrix" "$rows" "$columns" "$cost" "$pairs")
  got=$(sed -n "${line}p" "$summary")
  if [ "$(cut -f1-5 <<< "$got")" != "$expected" ] || [ "$(cut -f9 <<< "$got")" != "$((rows < shards ? rows : shards))" ]; then
    echo "batch $name: summary line '$got', expected '$expected' and the shard count" >&2
    failed=1
  else
    echo "batch $name: merged pairs identical to a single run; summary line right"
  fi
done
# The example's least cost is the README's.
[ "$(awk -F'\t' 'NR == 2 {print $4}' "$summary")" = 11 ] || { echo "batch: example's cost is not 11" >&2; failed=1; }

# A glob names the same batch (sorted by path): the three examples whose
# names start with e, t or w.
mkdir -p "$batch/glob"
sed 's|^matrices:.*|matrices: "'"$root"'/examples/[etw]*.txt"|' "$batch/config.yaml" > "$batch/glob/config.yaml"
if ! "$snakemake" --snakefile "$root/workflow/Snakefile" --directory "$batch/glob" \
    --configfile "$batch/glob/config.yaml" --cores 2 > "$batch/glob/snakemake.log" 2>&1; then
  echo "batch by glob: snakemake failed" >&2
  cat "$batch/glob/snakemake.log" >&2
  failed=1
else
  for name in example ties wide; do
    last=$(($(awk '{print $1; exit}' "$root/examples/$name.txt") - 1))
    cmp "$batch/out/$name/pairs_0_$last" "$batch/glob/out/$name/pairs_0_$last" || failed=1
  done
  if [ "$(cut -f1 "$batch/glob/out/summary.tsv" | tail -n +2 | tr '\n' ' ')" != \
       "$root/examples/example.txt $root/examples/ties.txt $root/examples/wide.txt " ]; then
    echo "batch by glob: summary.tsv does not list the three matrices in order" >&2
    failed=1
  else
    echo "batch by glob: the same pairs, the matrices in sorted order"
  fi
fi
exit $failed
