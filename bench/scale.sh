#!/usr/bin/env bash
# The scale table: square reals in [0, 1) and integers 0-99999 at growing
# n, every program and scipy on the same matrix, in turn, with the time and
# the peak memory of each (bench/run.sh scale runs it).
#
#   bench/scale.sh                     n = 1000, 2000, 5000 and 10,000
#   SIZES="1000 20000" bench/scale.sh  other sizes
#   KINDS="int100000" bench/scale.sh   one kind
#   TABLE=path bench/scale.sh          where the TSV goes (build/bench/scale.tsv)
#   FIGURES=folder bench/scale.sh      where its figures go (build/bench/scale_figures;
#                                      BENCHMARKS.md's are bench/figures/scale, drawn
#                                      from bench/figures/scale.tsv)
#   STEP_LIMIT=1500 bench/scale.sh     stop any step after that many seconds: its time
#                                      reads ">1500" and its peak is the peak so far
#
# Columns, seconds and peak memory as a multiple of the matrix's doubles
# (8 n^2 bytes): scipy's solve in process and its whole run (reading the
# text with NumPy included); talquin's solve (solve_timer) and whole run,
# the same for --fast; vornish over all rows on the default's files; and
# vornish --within 1e300 --regrets over the first tenth of the rows (every
# regret of those rows). Matrices go to a temporary directory (TMPDIR) and
# are removed after each row: 20,000 x 20,000 reals take 8 GB of text and
# 5.6 GB per modified matrix.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=${SIZES:-1000 2000 5000 10000}
kinds=${KINDS:-real int100000}
table=${TABLE:-build/bench/scale.tsv}

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target make_matrix solve_timer >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target talquin vornish >/dev/null
bin=build/release
tools=build/bench/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3
mkdir -p "$(dirname "$table")"

step_limit=${STEP_LIMIT:-0}
# seconds and peak KB of one command, its output discarded; a command
# stopped at the step limit reads ">limit" (time writes its line last)
measure() {
  local status=0
  /usr/bin/time -o "$work/time" -f '%e %M' timeout "$step_limit" "$@" >/dev/null 2>&1 || status=$?
  read -r seconds kb < <(tail -1 "$work/time")
  if [ "$status" = 124 ]; then seconds=">$step_limit"; fi
  echo "$seconds $kb"
}

# solve_timer's seconds, or ">limit" when it is stopped there
timed_solve() {
  timeout "$step_limit" "$tools/solve_timer" "$1" "$2" || echo ">$step_limit"
}

# a number to three places, a mark such as ">1500" as it is
shown() { case $2 in [0-9]*) printf "%$1f" "$2" ;; *) printf "%${1%%.*}s" "$2" ;; esac; }

# scipy's solve alone (printed) in a run whose whole time and peak are
# measured from outside
scipy_run() {
  /usr/bin/time -o "$work/time" -f '%e %M' "$python" - "$1" > "$work/scipy" <<'PY'
import sys, time
import numpy as np
from scipy.optimize import linear_sum_assignment
values = np.fromfile(sys.argv[1], sep=' ')
rows, columns = int(values[0]), int(values[1])
matrix = values[2:2 + rows * columns].reshape(rows, columns)
del values
start = time.perf_counter()
linear_sum_assignment(matrix)
print(f"{time.perf_counter() - start:.4f}")
PY
  echo "$(tail -1 "$work/scipy") $(cat "$work/time")"
}

times_matrix() {
  case $1 in
    [0-9]*) awk -v kb="$1" -v n="$2" 'BEGIN { printf "%.2f", kb * 1024 / (8 * n * n) }' ;;
    *) printf '%s' "$1" ;;
  esac
}

printf 'kind\tn\tscipy_solve\tscipy_run\tscipy_kb\tsolve\ttalquin_s\ttalquin_kb\tfast\tfastrun_s\tfastrun_kb\tvornish_s\tvornish_kb\tregrets_s\tregrets_kb\n' > "$table"
printf '%-9s %6s | %8s %8s %5s | %8s %8s %5s | %8s %8s %5s | %8s %5s | %8s %5s\n' \
  kind n scipy sc.run memS solve talquin memT fast fastrun memF vornish memV regrets memR
for kind in $kinds; do
  for n in $sizes; do
    m=$work/$kind-$n.txt
    "$tools/make_matrix" "$n" "$n" "$kind" "$((2 * n))" "$m"
    read -r scipy_solve scipy_run scipy_kb < <(scipy_run "$m")
    # the quick steps first, so a long default solve stopped at the limit
    # leaves the rest of the row measured
    fast=$(timed_solve fast "$m")
    read -r fastrun_s fastrun_kb < <(measure "$bin/talquin" --fast "$work/fa" "$work/fmod" "$m")
    rm -f "$work/fa" "$work/fmod"
    read -r talquin_s talquin_kb < <(measure "$bin/talquin" "$work/a" "$work/mod" "$m")
    # vornish reads the default's files: none when its run was stopped
    vornish_s=- vornish_kb=- regrets_s=- regrets_kb=-
    [ -f "$work/mod" ] &&
      read -r vornish_s vornish_kb < <(measure "$bin/vornish" "$work/p" "$work/a" "$work/mod" "$m" 0 $((n - 1)))
    solve=$(timed_solve solve "$m")
    [ -f "$work/mod" ] &&
      read -r regrets_s regrets_kb < <(measure "$bin/vornish" --within 1e300 --regrets "$work/r" "$work/a" \
        "$work/mod" "$m" 0 $((n / 10 - 1)))
    rm -f "$m" "$work/a" "$work/mod" "$work"/p_* "$work"/r_*
    printf '%-9s %6d | %8.3f %8.2f %5s | %s %s %5s | %s %s %5s | %s %5s | %s %5s\n' \
      "$kind" "$n" "$scipy_solve" "$scipy_run" "$(times_matrix "$scipy_kb" "$n")" \
      "$(shown 8.3 "$solve")" "$(shown 8.2 "$talquin_s")" "$(times_matrix "$talquin_kb" "$n")" \
      "$(shown 8.3 "$fast")" "$(shown 8.2 "$fastrun_s")" "$(times_matrix "$fastrun_kb" "$n")" \
      "$(shown 8.2 "$vornish_s")" "$(times_matrix "$vornish_kb" "$n")" \
      "$(shown 8.2 "$regrets_s")" "$(times_matrix "$regrets_kb" "$n")"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$n" "$scipy_solve" \
      "$scipy_run" "$scipy_kb" "$solve" "$talquin_s" "$talquin_kb" "$fast" "$fastrun_s" "$fastrun_kb" \
      "$vornish_s" "$vornish_kb" "$regrets_s" "$regrets_kb" >> "$table"
  done
done
source bench/draw_figures.sh
draw_figures "$python" "$table" "${FIGURES:-build/bench/scale_figures}"
