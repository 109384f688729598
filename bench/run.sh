#!/usr/bin/env bash
# Regenerates the tables of BENCHMARKS.md, each against scipy's
# linear_sum_assignment on the same matrices (Debian's python3-scipy).
#
# The solve and scale tables: times the solve and the whole talquin run on
# generated matrices, side by side with scipy, and prints the ratio table,
# the growth exponents and the peak memory.
#
#   bench/run.sh                 every case below
#   bench/run.sh quick           n = 1000 and the 500 x 5000 shapes only
#   bench/run.sh without-machol  every case but the Machol-Wien rows
#   bench/run.sh short           n = 500, 1000 and 1500, every kind: the figures' points
#   bench/run.sh scale           the scale table: square reals and integers
#                                0-99999 at n = 1000, 2000, 5000, 10,000
#                                (SIZES="1000 2000 20000" to choose)
#   REPEAT=3 bench/run.sh        median of REPEAT timings (default 1)
#   bench/run.sh fast [n ...]    talquin --fast's solve alone against scipy's,
#                                the two in turn in each round on the same
#                                matrix (seed 7): every kind square n x n
#                                (default 1000 2000 4000; Machol-Wien to
#                                2000) and wide 500 x 5000 and 50 x 20000;
#                                5 rounds (3 from n = 4000, 1 from 10,000,
#                                7 wide), medians of the times and of the
#                                rounds' ratios
#
# The other tables, through bench/python_bench.py, bench/regrets_bench.py
# and bench/best_bench.sh
# (sizes after the word replace the defaults):
#
#   bench/run.sh dropin [n ...]    coopt.linear_sum_assignment, square n x n and wide
#   bench/run.sh per-call          the drop-in per call on small fresh matrices
#   bench/run.sh batch [threads ...]  coopt.linear_sum_assignment_batch against a loop over scipy
#   bench/run.sh regrets [kind:n ...]  coopt.regrets (all rows, a tenth) and alternatives
#                                     (bench/regrets_bench.py)
#   bench/run.sh best              the k best (bench/best_bench.sh)
#
# Every run also writes its table as TSV (TABLE, default build/bench/run.tsv)
# and draws the figures from it with bench/figures.py into FIGURES (default
# bench/figures, the ones BENCHMARKS.md shows): solve time against n for the
# default, --fast and scipy per cost kind, and peak memory. Drawing needs
# matplotlib (Debian: python3-matplotlib); without it the table is kept and
# the figures are skipped with a note.
#
# Columns: the solve alone (solve_timer, in process), scipy's solve, their
# ratio; the whole talquin run (read, solve, write with fsync) and its ratio
# to our own solve; talquin's peak memory as a multiple of the matrix
# (8 rows columns bytes); talquin --fast's solve alone, its ratio to scipy,
# the whole --fast run, its ratio to its own solve and its memory; vornish
# over every row on the default's files, its ratio to the whole talquin run
# and its memory. The solve uses every core the process may use (threads
# column); results never depend on it.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-full}
[ "$mode" = scale ] && exec bench/scale.sh
repeat=${REPEAT:-1}

case $mode in
  regrets)
    cmake --preset release >/dev/null
    cmake --build --preset release -j2 --target coopt_python >/dev/null
    shift
    PYTHONPATH=build/release/python exec /usr/bin/python3 bench/regrets_bench.py "$@" ;;
  dropin | per-call | batch)
    cmake --preset release >/dev/null
    cmake --build --preset release -j2 --target coopt_python >/dev/null
    shift
    flag=--$mode
    [ "$mode" = dropin ] && flag=--lsa
    PYTHONPATH=build/release/python exec /usr/bin/python3 bench/python_bench.py "$flag" "$@" ;;
  best)
    exec bench/best_bench.sh ;;
esac

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target talquin vornish >/dev/null
bin=build/release
tools=build/bench/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)
table=${TABLE:-build/bench/run.tsv}
figures=${FIGURES:-bench/figures}
mkdir -p "$(dirname "$table")"
printf 'kind\trows\tcolumns\tsolve\tscipy\ttalquin_s\ttalquin_kb\tfast\tfastrun_s\tfastrun_kb\tvornish_s\tvornish_kb\tthreads\n' > "$table"

python=/usr/bin/python3
have_scipy=0
if "$python" -c 'import scipy.optimize, numpy' 2>/dev/null; then have_scipy=1; fi

# seconds and peak KB of one command, its output discarded
measure() {
  /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1
  cat "$work/time"
}

scipy_solve() {
  "$python" - "$1" <<'PY'
import sys, time
import numpy as np
from scipy.optimize import linear_sum_assignment
values = np.fromfile(sys.argv[1], sep=' ')
rows, columns = int(values[0]), int(values[1])
matrix = values[2:2 + rows * columns].reshape(rows, columns)
start = time.perf_counter()
linear_sum_assignment(matrix)
print(f"{time.perf_counter() - start:.5f}")
PY
}

# median of REPEAT runs of a command that prints seconds (last line)
median() {
  local runs=()
  for _ in $(seq "$repeat"); do runs+=("$("$@" | tail -1)"); done
  printf '%s\n' "${runs[@]}" | sort -g | sed -n "$(( (repeat + 1) / 2 ))p"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
middle() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

# fast mode: one row of --fast against scipy, in turn (kind rows columns rounds)
fast_row() {
  local kind=$1 r=$2 c=$3 rounds=$4 m=$work/fast.txt
  "$tools/make_matrix" "$r" "$c" "$kind" 7 "$m"
  local ours=() theirs=() ratios=() o t
  for _ in $(seq "$rounds"); do
    o=$("$tools/solve_timer" fast "$m" | tail -1)
    t=$(scipy_solve "$m")
    ours+=("$o"); theirs+=("$t"); ratios+=("$(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.4f", a / b }')")
  done
  printf '%-10s %5d %6d | %9.4f %9.4f | %5.2f | %d\n' "$kind" "$r" "$c" "$(middle "${ours[@]}")" \
    "$(middle "${theirs[@]}")" "$(middle "${ratios[@]}")" "$rounds"
  rm -f "$m"
}
if [ "$mode" = fast ]; then
  shift
  sizes=(1000 2000 4000)
  [ $# -gt 0 ] && sizes=("$@")
  printf '%-10s %5s %6s | %9s %9s | %5s | %s\n' costs rows cols fast_s scipy_s ratio rounds
  for kind in real decimal int100 int100000 euclid machol; do
    for n in "${sizes[@]}"; do
      [ "$kind" = machol ] && [ "$n" -gt 2000 ] && continue
      rounds=5
      [ "$n" -ge 4000 ] && rounds=3
      [ "$n" -ge 10000 ] && rounds=1
      fast_row "$kind" "$n" "$n" "$rounds"
    done
    fast_row "$kind" 500 5000 7
    fast_row "$kind" 50 20000 7
  done
  exit 0
fi
times_matrix() { awk -v kb="$1" -v r="$2" -v c="$3" 'BEGIN { printf "%.2f", kb * 1024 / (8 * r * c) }'; }

declare -A solve_s scipy_s fast_s
row() {  # kind rows columns
  local kind=$1 r=$2 c=$3
  local m=$work/$kind-$r-$c.txt
  "$tools/make_matrix" "$r" "$c" "$kind" "$((r + c))" "$m"
  local solve fast scipy=- talquin_s talquin_kb fastrun_s fastrun_kb vornish_s vornish_kb
  solve=$(median "$tools/solve_timer" solve "$m")
  fast=$(median "$tools/solve_timer" fast "$m")
  read -r talquin_s talquin_kb < <(measure "$bin/talquin" "$work/a" "$work/mod" "$m")
  read -r vornish_s vornish_kb < <(measure "$bin/vornish" "$work/p" "$work/a" "$work/mod" "$m" 0 $((r - 1)))
  read -r fastrun_s fastrun_kb < <(measure "$bin/talquin" --fast "$work/fa" "$work/fmod" "$m")
  [ "$have_scipy" = 1 ] && scipy=$(median scipy_solve "$m")
  solve_s[$kind-$r-$c]=$solve
  fast_s[$kind-$r-$c]=$fast
  scipy_s[$kind-$r-$c]=$scipy
  printf '%-10s %5d %6d | %8.3f %8s %6s | %8.2f %6s | %5s | %7.3f %6s %7.2f %6s %5s | %7.2f %6s %5s | %s\n' \
    "$kind" "$r" "$c" "$solve" "$scipy" "$(ratio "$solve" "$scipy")" \
    "$talquin_s" "$(ratio "$talquin_s" "$solve")" "$(times_matrix "$talquin_kb" "$r" "$c")" \
    "$fast" "$(ratio "$fast" "$scipy")" "$fastrun_s" "$(ratio "$fastrun_s" "$fast")" \
    "$(times_matrix "$fastrun_kb" "$r" "$c")" \
    "$vornish_s" "$(ratio "$vornish_s" "$talquin_s")" "$(times_matrix "$vornish_kb" "$r" "$c")" "$threads"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$r" "$c" "$solve" "$scipy" \
    "$talquin_s" "$talquin_kb" "$fast" "$fastrun_s" "$fastrun_kb" "$vornish_s" "$vornish_kb" \
    "$threads" >> "$table"
  rm -f "$m"
}

# The figures from the table.
source bench/draw_figures.sh

# exponent of t(n) ~ n^e between two sizes
exponent() {
  awk -v a="$1" -v b="$2" -v n1="$3" -v n2="$4" \
    'BEGIN { if (a > 0 && b > 0) printf "%.2f", log(b / a) / log(n2 / n1); else printf "-" }'
}

printf '%-10s %5s %6s | %8s %8s %6s | %8s %6s | %5s | %7s %6s %7s %6s %5s | %7s %6s %5s | %s\n' \
  costs rows cols solve scipy ratio talquin run/s memT \
  fast f/sc fastrun run/f memF vornish v/t memV threads
if [ "$mode" = quick ]; then
  for kind in real decimal int100 int100000 euclid machol; do row "$kind" 1000 1000; done
  row real 500 5000
  row int100000 500 5000
  row euclid 500 5000
  draw_figures "$python" "$table" "$figures"
  exit 0
fi
if [ "$mode" = short ]; then
  for kind in real decimal int100 int100000 machol; do
    for n in 500 1000 1500; do row "$kind" "$n" "$n"; done
  done
  draw_figures "$python" "$table" "$figures"
  exit 0
fi
kinds=(real decimal int100 int100000 euclid machol)
# without-machol: the same table less the Machol-Wien rows (a minute each
# at n = 3000 for the literal steps).
[ "$mode" = without-machol ] && kinds=(real decimal int100 int100000 euclid)
for kind in "${kinds[@]}"; do
  for n in 1000 2000 3000; do row "$kind" "$n" "$n"; done
done
row int100000 4000 4000
row real 500 5000
row decimal 500 5000
row int100 500 5000
row int100000 500 5000
row euclid 500 5000
row real 50 20000
row int100000 50 20000

echo
echo "growth exponents (t ~ n^e), ours against scipy's:"
for kind in "${kinds[@]}"; do
  last=3000
  [ "$kind" = int100000 ] && last=4000
  a=${solve_s[$kind-1000-1000]}; b=${solve_s[$kind-$last-$last]}
  sa=${scipy_s[$kind-1000-1000]}; sb=${scipy_s[$kind-$last-$last]}
  fa=${fast_s[$kind-1000-1000]}; fb=${fast_s[$kind-$last-$last]}
  printf '%-10s n = 1000 to %d: ours %s, --fast %s, scipy %s\n' "$kind" "$last" \
    "$(exponent "$a" "$b" 1000 "$last")" "$(exponent "$fa" "$fb" 1000 "$last")" \
    "$(exponent "$sa" "$sb" 1000 "$last")"
done
[ "$have_scipy" = 1 ] || echo "(scipy not installed: apt-get install python3-scipy for the comparison)"
draw_figures "$python" "$table" "$figures"
