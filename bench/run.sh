#!/usr/bin/env bash
# Times talquin and vornish on generated square matrices, side by side with
# scipy's linear_sum_assignment on the same matrices (when Debian's
# python3-scipy is installed), and prints the ratio table.
#
#   bench/run.sh [size ...]        default sizes: 1000 2000
#
# Columns: the solve alone (solve_timer), scipy's solve, their ratio (both
# medians of three runs); the
# whole talquin run (read, solve, write) and its ratio to scipy's solve;
# vornish over all rows (whole run, and the enumeration alone) and its
# ratios to talquin (whole runs, and enumeration to solve); peak memory of each program as a multiple of 8 n^2 bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 2000)

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target talquin vornish >/dev/null
bin=build/release
tools=build/bench/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python=/usr/bin/python3
have_scipy=0
if "$python" -c 'import scipy.optimize, numpy' 2>/dev/null; then have_scipy=1; fi

# seconds and peak KB of one command, its output discarded
measure() {
  /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1
  cat "$work/time"
}

scipy_solve() {
  "$python" - "$1" <<'EOF'
import sys, time
import numpy as np
from scipy.optimize import linear_sum_assignment
values = np.fromfile(sys.argv[1], sep=' ')
rows, columns = int(values[0]), int(values[1])
matrix = values[2:2 + rows * columns].reshape(rows, columns)
start = time.perf_counter()
linear_sum_assignment(matrix)
print(f"{time.perf_counter() - start:.3f}")
EOF
}

# median of three runs of a command that prints seconds
median3() {
  local a b c
  a=$("$@"); b=$("$@"); c=$("$@")
  printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -g | sed -n 2p
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
times_matrix() { awk -v kb="$1" -v n="$2" 'BEGIN { printf "%.2f", kb * 1024 / (8 * n * n) }'; }

printf '%-10s %5s | %7s %7s %6s | %7s %6s | %7s %6s %7s %6s | %5s %5s\n' \
  costs n solve scipy ratio talquin ratio vornish v/t enum e/s memT memV
for n in "${sizes[@]}"; do
  for kind in int100 int100000 real; do
    m=$work/$kind-$n.txt
    "$tools/make_matrix" "$n" "$n" "$kind" "$n" "$m"
    solve=$(median3 "$tools/solve_timer" solve "$m")
    read -r talquin_s talquin_kb < <(measure "$bin/talquin" "$work/a" "$work/mod" "$m")
    read -r vornish_s vornish_kb < <(measure "$bin/vornish" "$work/p" "$work/a" "$work/mod" "$m" 0 $((n - 1)))
    enum=$(median3 "$tools/solve_timer" enumerate "$work/a" "$work/mod" "$m")
    scipy=-
    [ "$have_scipy" = 1 ] && scipy=$(median3 scipy_solve "$m")
    printf '%-10s %5d | %7.3f %7s %6s | %7.2f %6s | %7.2f %6s %7.3f %6s | %5s %5s\n' \
      "$kind" "$n" "$solve" "$scipy" "$(ratio "$solve" "$scipy")" \
      "$talquin_s" "$(ratio "$talquin_s" "$scipy")" \
      "$vornish_s" "$(ratio "$vornish_s" "$talquin_s")" "$enum" "$(ratio "$enum" "$solve")" \
      "$(times_matrix "$talquin_kb" "$n")" "$(times_matrix "$vornish_kb" "$n")"
  done
done
[ "$have_scipy" = 1 ] || echo "(scipy not installed: apt-get install python3-scipy for the comparison)"
