#!/usr/bin/env bash
# Runs workflow/Snakefile locally with 3 shards on each matrix of examples/
# and checks that the merged pairs file is byte-identical to the one that a
# single vornish run over all the rows writes; then the three matrices as
# one batch (a matrices: list, then a glob), each merged pairs file against
# a single vornish run and summary.tsv against the files; then a batch of
# good matrices with odd names and matrices talquin refuses, and names
# refused before anything runs.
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
if [ "$(head -1 "$summary")" != "$(printf 'matrix\trows\tcolumns\tleast_cost\tco_optimal_pairs\ttalquin_seconds\tvornish_seconds\tvornish_longest_shard_seconds\tshards\twithin_pairs\tstatus\tmessage')" ] ||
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
  if [ "$(cut -f1-5 <<< "$got")" != "$expected" ] ||
     [ "$(cut -f9- <<< "$got")" != "$(printf '%s\t%s\tok\t' "$((rows < shards ? rows : shards))" "$pairs")" ]; then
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

# A batch with refused matrices and odd names, listed as they are (a[1] is
# a file, not a pattern). The good ones are solved and merged as alone
# (within: their pairs within the limit, and the co-optimal pairs counted
# apart); each refused one fails with talquin's own message, which names the
# file; summary.tsv lists every matrix in order; the run ends in an error.
odd=$work/odd
mkdir -p "$odd/in"
good=("a'b" "a[1]" 'a\b' "sp ace é" "b{}r{a-c}")
cp "$root/examples/example.txt" "$odd/in/${good[0]}.txt"
cp "$root/examples/near.txt" "$odd/in/${good[1]}.txt"
cp "$root/examples/ties.txt" "$odd/in/${good[2]}.txt"
cp "$root/examples/wide.txt" "$odd/in/${good[3]}.txt"
# Reals of 17 digits: the least cost is the programs' sum, not the digits'.
printf '2 2\n0.1 0.2\n0.2 0.29999999999999999\n' > "$odd/in/${good[4]}.txt"
bad=("header x" "header 3.0" "header 1e0" "bom" "body")
printf 'x 3\n1 2 3\n' > "$odd/in/${bad[0]}.txt"
printf '3.0 3\n1 2 3\n4 5 6\n7 8 9\n' > "$odd/in/${bad[1]}.txt"
printf '1e0 2\n1 2\n' > "$odd/in/${bad[2]}.txt"
printf '\xef\xbb\xbf2 2\n1 2\n3 4\n' > "$odd/in/${bad[3]}.txt"
printf '2 2\n1 2\n3 zz\n' > "$odd/in/${bad[4]}.txt"
order=("${good[0]}" "${bad[0]}" "${good[1]}" "${bad[1]}" "${good[2]}" "${bad[2]}" "${good[3]}"
       "${bad[3]}" "${good[4]}" "${bad[4]}")
yaml_quoted() { local text=${1//\'/\'\'}; printf "'%s'" "$text"; }
{
  printf 'matrices:\n'
  for name in "${order[@]}"; do printf '  - %s\n' "$(yaml_quoted "in/$name.txt")"; done
  printf 'shards: %s\noutdir: out\nwithin: "1.5"\ntalquin: "%s"\nvornish: "%s"\n' "$shards" "$bin/talquin" "$bin/vornish"
} > "$odd/config.yaml"
if "$snakemake" --snakefile "$root/workflow/Snakefile" --directory "$odd" \
    --configfile "$odd/config.yaml" --cores 2 > "$odd/snakemake.log" 2>&1; then
  echo "odd batch: snakemake succeeded although five matrices are refused" >&2
  failed=1
fi
summary=$odd/out/summary.tsv
if [ "$(cut -f1 "$summary" | tail -n +2)" != "$(printf 'in/%s.txt\n' "${order[@]}")" ]; then
  echo "odd batch: summary.tsv does not list the ten matrices in order" >&2
  cat "$odd/snakemake.log" "$summary" >&2
  failed=1
fi
# The cost of rank 1 in the table talquin --best writes beside its alignment.
best_cost() {
  local table=$1.best
  [ -e "$table" ] || table=$1.costs
  awk 'NR == 1 { for (k = 1; k <= NF; k++) if ($k == "cost") c = k; next } { print $c; exit }' "$table"
}
line=1
for name in "${order[@]}"; do
  line=$((line + 1))
  matrix=in/$name.txt
  dir=$odd/out/$name
  ref=$odd/ref/$name
  mkdir -p "$ref"
  got=$(sed -n "${line}p" "$summary")
  if (cd "$odd" && "$bin/talquin" "$ref/alignment.txt" "$ref/modified.txt" "$matrix") > "$ref/talquin.log" 2>&1; then
    read -r rows columns < "$ref/modified.txt"
    last=$((rows - 1))
    (cd "$odd" && "$bin/talquin" --best 1 "$ref/best" /dev/null "$matrix") > /dev/null 2>&1
    (cd "$odd" && "$bin/vornish" "$ref/pairs" "$dir/alignment.txt" "$dir/modified.txt" "$matrix" 0 "$last" &&
      "$bin/vornish" --within 1.5 "$ref/within" "$dir/alignment.txt" "$dir/modified.txt" "$matrix" 0 "$last") \
      > "$ref/vornish.log" 2>&1
    co_optimal=$(awk 'NR > 1 { n += NF } END { print n }' "$ref/pairs_0_$last")
    within=$(awk 'NR > 1 { n += NF } END { print n }' "$ref/within_0_$last")
    expected=$(printf '%s\t%s\t%s\t%s\t%s' "$matrix" "$rows" "$columns" "$(best_cost "$ref/best")" "$co_optimal")
    if ! cmp -s "$ref/alignment.txt" "$dir/alignment.txt" || ! cmp -s "$ref/modified.txt" "$dir/modified.txt" ||
       ! cmp -s "$ref/within_0_$last" "$dir/pairs_0_$last"; then
      echo "odd batch $name: talquin's files or the merged pairs differ from single runs" >&2
      failed=1
    elif [ "$(cut -f1-5 <<< "$got")" != "$expected" ] ||
         [ "$(cut -f10- <<< "$got")" != "$(printf '%s\tok\t' "$within")" ]; then
      echo "odd batch $name: summary line '$got', expected '$expected' and $within pairs within 1.5" >&2
      failed=1
    else
      echo "odd batch $name: identical to single runs; summary line right"
    fi
  else
    message=$(tail -1 "$ref/talquin.log")
    if [ "$(cut -f1,11- <<< "$got")" != "$(printf '%s\trefused\t%s' "$matrix" "$message")" ] ||
       ! grep -qF "talquin: $message" "$odd/snakemake.log" || [ -e "$dir/alignment.txt" ]; then
      echo "odd batch $name: not refused with talquin's message '$message': '$got'" >&2
      failed=1
    else
      echo "odd batch $name: refused with talquin's message; listed in summary.tsv"
    fi
  fi
done

# Names snakemake cannot carry are refused before anything runs, by name:
# each case the file, the YAML that lists it, and what the message shows.
mkdir -p "$odd/refused"
for case in $'a{b}.txt\n\'a{b}.txt\'\nmatrices: a{b}.txt' \
            $'tab\there.txt\n"tab\\there.txt"\nmatrices: \'tab\\there.txt\''; do
  { read -r file; read -r listed; read -r shown; } <<< "$case"
  cp "$root/examples/example.txt" "$odd/refused/$file"
  printf 'matrices: [%s]\noutdir: out\ntalquin: "%s"\nvornish: "%s"\n' "$listed" "$bin/talquin" \
    "$bin/vornish" > "$odd/refused/config.yaml"
  if "$snakemake" --snakefile "$root/workflow/Snakefile" --directory "$odd/refused" \
      --configfile "$odd/refused/config.yaml" --cores 2 > "$odd/refused/snakemake.log" 2>&1 ||
     [ -e "$odd/refused/out" ] || ! grep -qF "$shown" "$odd/refused/snakemake.log"; then
    echo "odd name $(printf %q "$file"): not refused at once with a message naming it" >&2
    cat "$odd/refused/snakemake.log" >&2
    failed=1
  else
    echo "odd name $(printf %q "$file"): refused at once, named"
  fi
done
exit $failed
