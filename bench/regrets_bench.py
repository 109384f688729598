#!/usr/bin/python3
"""coopt.regrets (all rows and a tenth of them) and coopt.alternatives against
scipy's linear_sum_assignment on the same matrix, taken in turn.

    taskset -c 4,5 env PYTHONPATH=build/release/python /usr/bin/python3 \\
        bench/regrets_bench.py [--repeat R] [kind:n ...]

kinds: reals (uniform [0,1)), ints99 (integers 0-99), ints99999, dec3
(decimals with 3 places), sentinels (reals with 1% of 1e9). A fresh matrix
per repetition; each line gives the medians and the median of the paired
ratios to scipy's solve of the same matrix.
"""

import statistics
import sys
import time

import numpy as np
from scipy.optimize import linear_sum_assignment

import coopt


def matrix(kind, n, rng):
    if kind == "reals":
        return rng.random((n, n))
    if kind == "ints99":
        return rng.integers(0, 100, (n, n)).astype(float)
    if kind == "ints99999":
        return rng.integers(0, 100000, (n, n)).astype(float)
    if kind == "dec3":
        return rng.integers(0, 100000, (n, n)) / 1000.0
    if kind == "sentinels":
        c = rng.random((n, n))
        c[rng.random((n, n)) < 0.01] = 1e9
        return c
    raise ValueError(kind)


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main(argv):
    repeat = 3
    if argv[:1] == ["--repeat"]:
        repeat = int(argv[1])
        argv = argv[2:]
    cases = argv or ["reals:1000", "reals:2000", "ints99:2000", "ints99999:2000", "dec3:2000"]
    rng = np.random.default_rng(30)
    print("| matrix | scipy solve (s) | regrets all (s) | ratio | tenth of rows (s) | ratio | alternatives (s) | ratio |")
    print("|---|---|---|---|---|---|---|---|")
    for case in cases:
        kind, n = case.split(":")
        n = int(n)
        rows = {"scipy": [], "all": [], "tenth": [], "alt": []}
        ratios = {"all": [], "tenth": [], "alt": []}
        for _ in range(repeat):
            c = matrix(kind, n, rng)
            s = timed(lambda: linear_sum_assignment(c))
            a = timed(lambda: coopt.regrets(c))
            t = timed(lambda: coopt.regrets(c, rows=range(0, n // 10)))
            alt = timed(lambda: coopt.alternatives(c))
            rows["scipy"].append(s)
            for key, value in (("all", a), ("tenth", t), ("alt", alt)):
                rows[key].append(value)
                ratios[key].append(value / s)
        med = {k: statistics.median(v) for k, v in rows.items()}
        rat = {k: statistics.median(v) for k, v in ratios.items()}
        print(f"| {kind} {n}x{n} | {med['scipy']:.3f} | {med['all']:.3f} | {rat['all']:.2f} | "
              f"{med['tenth']:.3f} | {rat['tenth']:.2f} | {med['alt']:.3f} | {rat['alt']:.2f} |", flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
