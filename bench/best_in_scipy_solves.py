#!/usr/bin/python3
"""The k best assignments in units of scipy solves, taken in turn.

    bench/best_in_scipy_solves.py [timer] [n:k ...]

For each n:k (default the table of BENCHMARKS.md: 50:25 100:100 100:1000
1000:100, then 100:10000 300:1000 1000:1000 1000:10000), ROUNDS times
(default 3) in turn: scipy.optimize.linear_sum_assignment on fresh n x n
uniform reals in [0, 1) (the median of its calls), then best_timer on its
own n x n uniform reals (the search alone, median of its runs). Prints one
line per n:k: the medians over the rounds of both times, their ratio (the
search in scipy solves), the search's time per assignment and its held and
peak memory. Pin it as the other benchmarks are: taskset -c <cores>.
The timer is build/bench/bench/best_timer (bench preset) unless given.
"""

import os
import statistics
import subprocess
import sys
import time

import numpy as np
from scipy.optimize import linear_sum_assignment

ROUNDS = int(os.environ.get("ROUNDS", "3"))
DEFAULT = ["50:25", "100:100", "100:1000", "1000:100",
           "100:10000", "300:1000", "1000:1000", "1000:10000"]


def scipy_call_seconds(n, rng):
    calls = 200 if n <= 100 else 40 if n <= 300 else 7
    times = []
    for _ in range(calls):
        m = rng.random((n, n))
        start = time.perf_counter()
        linear_sum_assignment(m)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def search(timer, n, k):
    repeat = "5" if n * k <= 100 * 1000 else "1"
    out = subprocess.run([timer, str(n), str(k), "reals", "plain", repeat],
                         check=True, capture_output=True, text=True).stdout.split()
    # n k kind variant seconds ms_per_assignment paths columns solved sent_back
    # peak_parts held_kb peak_rss_kb width
    return float(out[4]), float(out[5]), int(out[11]), int(out[12])


def main():
    args = sys.argv[1:]
    timer = "build/bench/bench/best_timer"
    if args and ":" not in args[0]:
        timer = args.pop(0)
    rng = np.random.default_rng(2027)
    print("| n | k | ours | scipy solve | ours in scipy solves | ms per assignment | held | peak |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for job in args or DEFAULT:
        n, k = (int(x) for x in job.split(":"))
        ours, theirs, rows = [], [], []
        for _ in range(ROUNDS):
            theirs.append(scipy_call_seconds(n, rng))
            seconds, per, held, peak = search(timer, n, k)
            ours.append(seconds)
            rows.append((per, held, peak))
        a, b = statistics.median(ours), statistics.median(theirs)
        per, held, peak = sorted(rows)[len(rows) // 2]
        print(f"| {n} | {k} | {a * 1000:.2f} ms | {b * 1000:.3f} ms | {a / b:.1f} | "
              f"{per:.4f} | {held / 1024:.1f} MB | {peak / 1024:.1f} MB |", flush=True)


if __name__ == "__main__":
    main()
