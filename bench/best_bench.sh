#!/usr/bin/env bash
# The k best assignments: n in {100, 300, 1000} x k in {10, 100, 1000} on
# uniform reals and on integers 0-99 (bench/best_timer.cpp), then each
# refinement switched off at n = 100 and 300, k = 100; after the grid, one
# scipy solve per n and kind for the ratios. One line per run:
#   n k kind variant seconds ms_per_assignment paths_per_assignment
#   columns_per_path parts_solved parts_sent_back peak_parts held_kb
#   peak_rss_kb width
#   bench/best_bench.sh            the grid and the refinements
#   bench/best_bench.sh grid       the grid only
#   REPEAT=5 bench/best_bench.sh   median of REPEAT runs (default 3; 1 at n = 1000)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
repeat=${REPEAT:-3}
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target best_timer >/dev/null
timer=build/bench/bench/best_timer

for n in 100 300 1000; do
  for k in 10 100 1000; do
    for kind in reals ties; do
      runs=$repeat
      if [ "$n" -ge 1000 ]; then runs=1; fi
      "$timer" "$n" "$k" "$kind" plain "$runs"
    done
  done
done
# For the ratios: one scipy solve of an n x n matrix of each kind (median
# of 5 fresh matrices), where scipy is installed.
scipy_one_solve() {
  /usr/bin/python3 - "$@" <<'PY' 2>/dev/null || echo "(scipy not installed: no scipy line)"
import statistics, sys, time
import numpy as np
from scipy.optimize import linear_sum_assignment
rng = np.random.default_rng(2026)
for n in map(int, sys.argv[1:]):
    for kind in ("reals", "ties"):
        times = []
        for _ in range(5):
            cost = rng.random((n, n)) if kind == "reals" else rng.integers(0, 100, (n, n)).astype(float)
            start = time.perf_counter()
            linear_sum_assignment(cost)
            times.append(time.perf_counter() - start)
        print(f"scipy {n} {kind} one solve {statistics.median(times):.6f}")
PY
}
scipy_one_solve 100 300 1000
if [ "$mode" = grid ]; then exit 0; fi
for n in 100 300; do
  for kind in reals ties; do
    for variant in plain unordered eager scratch; do
      "$timer" "$n" 100 "$kind" "$variant" "$repeat"
    done
  done
done
