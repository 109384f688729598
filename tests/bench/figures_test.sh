#!/usr/bin/env bash
# bench/figures.py on a small table of bench/run.sh's form: both figures are
# drawn as PNG files, wide rows and missing values (scipy "-") are taken in
# their stride, and a table without square matrices is refused.
# Exits 77 (skipped) without matplotlib.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3
"$python" -c 'import matplotlib' 2>/dev/null || { echo "matplotlib not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tab=$'\t'
cat > "$work/run.tsv" <<TABLE
kind${tab}rows${tab}columns${tab}solve${tab}scipy${tab}talquin_s${tab}talquin_kb${tab}fast${tab}fastrun_s${tab}fastrun_kb${tab}vornish_s${tab}vornish_kb${tab}threads
real${tab}500${tab}500${tab}0.05${tab}0.02${tab}0.20${tab}9000${tab}0.01${tab}0.10${tab}8000${tab}0.1${tab}12000${tab}2
real${tab}1000${tab}1000${tab}0.40${tab}0.08${tab}0.90${tab}30000${tab}0.03${tab}0.40${tab}25000${tab}0.4${tab}40000${tab}2
int100${tab}500${tab}500${tab}0.01${tab}-${tab}0.10${tab}9000${tab}0.01${tab}0.10${tab}8000${tab}0.1${tab}12000${tab}2
int100${tab}1000${tab}1000${tab}0.02${tab}-${tab}0.30${tab}30000${tab}0.02${tab}0.30${tab}25000${tab}0.3${tab}40000${tab}2
real${tab}500${tab}5000${tab}0.09${tab}0.01${tab}0.50${tab}60000${tab}0.02${tab}0.40${tab}50000${tab}0.5${tab}90000${tab}2
TABLE
"$python" "$root/bench/figures.py" "$work/run.tsv" "$work/figures"
for name in solve_time peak_memory; do
  if [ "$(head -c 8 "$work/figures/$name.png" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "$name.png is not a PNG file" >&2
    exit 1
  fi
done
head -1 "$work/run.tsv" > "$work/wide_only.tsv"
tail -1 "$work/run.tsv" >> "$work/wide_only.tsv"
if "$python" "$root/bench/figures.py" "$work/wide_only.tsv" "$work/none" 2> "$work/error"; then
  echo "a table without square matrices was drawn" >&2
  exit 1
fi
grep -q "holds no square matrix" "$work/error"
echo "both figures drawn"
