#!/usr/bin/python3
"""The exact engine's timing matrices, and scipy's solve time on them.

  exact_engine_matrices.py write <dir>        writes <dir>/<name>.bin (raw
      little-endian int64 or float64, row-major) and lists
      "<name> <rows> <columns> int|real" in <dir>/cases.txt
  exact_engine_matrices.py time <dir> <name>  scipy's solve time on one of
      them, median of 3 (the costs passed as float64)

bench/exact_engine_timer reads the same files, so both time the same
matrices; bench/exact_engine_compare.sh runs the two side by side.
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


def write(out):
    rng = np.random.default_rng(20261215)
    with open(f"{out}/cases.txt", "w") as listing:
        for name, rows, columns, kind in CASES:
            if kind == "real":
                rng.random((rows, columns)).astype("<f8").tofile(f"{out}/{name}.bin")
            else:
                m = rng.integers(0, kind, size=(rows, columns), dtype=np.int64)
                m.astype("<i8").tofile(f"{out}/{name}.bin")
            listing.write(f"{name} {rows} {columns} {'real' if kind == 'real' else 'int'}\n")


def time_one(directory, name):
    rows, columns, kind = next((r, c, k) for n, r, c, k in CASES if n == name)
    dtype = "<f8" if kind == "real" else "<i8"
    costs = np.fromfile(f"{directory}/{name}.bin", dtype=dtype).reshape(rows, columns)
    costs = costs.astype(np.float64)
    times = []
    for _ in range(3):
        start = time.perf_counter()
        r, c = linear_sum_assignment(costs)
        times.append(time.perf_counter() - start)
    times.sort()
    print(f"{times[1]:.4f} {costs[r, c].sum():.6f}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        write(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "time":
        time_one(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
