#!/usr/bin/python3
"""Writes the exact engine's timing matrices and times scipy on them.

  exact_engine_matrices.py <dir>   writes <dir>/<name>.bin (raw little-endian
                                   int64 or float64, row-major) and prints
                                   scipy's solve time per matrix, median of 3.
exact_engine_timer reads the same files, so both time the same matrices.
"""
import sys
import time

import numpy as np
from scipy.optimize import linear_sum_assignment

# name, rows, columns, kind (integer range or "real")
CASES = [
    ("int99_1000", 1000, 1000, 100),
    ("int99_2000", 2000, 2000, 100),
    ("int99999_1000", 1000, 1000, 100000),
    ("int99999_2000", 2000, 2000, 100000),
    ("real_1000", 1000, 1000, "real"),
    ("real_2000", 2000, 2000, "real"),
    ("real_500x5000", 500, 5000, "real"),
    ("real_50x20000", 50, 20000, "real"),
]


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(20261215)
    for name, rows, columns, kind in CASES:
        if kind == "real":
            m = rng.random((rows, columns))
            m.astype("<f8").tofile(f"{out}/{name}.bin")
        else:
            m = rng.integers(0, kind, size=(rows, columns), dtype=np.int64)
            m.astype("<i8").tofile(f"{out}/{name}.bin")
        costs = m.astype(np.float64)
        times = []
        for _ in range(3):
            start = time.perf_counter()
            r, c = linear_sum_assignment(costs)
            times.append(time.perf_counter() - start)
        times.sort()
        print(f"{name} {rows} {columns} {'real' if kind == 'real' else 'int'} "
              f"scipy {times[1]:.4f} cost {costs[r, c].sum():.6f}", flush=True)


if __name__ == "__main__":
    main()
