#!/usr/bin/python3
"""In-process timings of the Python module against scipy on the same arrays.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [n ...]
    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py --lsa [n ...]
    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py --per-call
    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py --batch [threads ...]

Default sizes 500 and 1000, plus one wide 500 x 5000 matrix. Each time is the
median of three runs: coopt.solve, scipy.optimize.linear_sum_assignment, and
coopt.optimal_pairs over all rows from solve's result. Every optimum is
checked against scipy's before it is reported. Prints a Markdown table.

--per-call: the drop-in per call, as a Python loop over fresh matrices
(uniform reals and integers 0-99; square, wide and tall, 2 x 2 to 400 x
400) against the same loop over scipy's function on other fresh matrices
of the kind, the two loops taken in turn REPEAT times (default 5); medians
of the time per call and their ratio.

--batch [threads ...]: coopt.linear_sum_assignment_batch on 10,000 fresh
matrices of 5 x 5 and of 50 x 50 (a 3-D array; uniform reals; 5 x 5
integers 0-99 too), and on
2,000 ragged ones of 10-200 rows and columns (a list), against a Python
loop over scipy on the same matrices, in turn REPEAT times; with threads
given, one row per thread count (run it unpinned to see the scaling).

--lsa: the drop-in coopt.linear_sum_assignment against scipy's function on
reals, decimals (2 and 3 places), integers 0-99 and 0-99999, Euclidean
distances between random points in the plane and Machol-Wien
((i + 1)(j + 1)), square n x n (default 1000 and 2000; Machol-Wien up to
2000) and wide 500 x 5000 and 50 x 20000; the two calls taken in turn,
REPEAT times (default 5), medians reported.
"""

import datetime
import os
import platform
import statistics
import sys
import time

import numpy as np
from scipy.optimize import linear_sum_assignment

import coopt


def costs(kind, shape, rng):
    if kind == "integers 0–99":
        return rng.integers(0, 100, shape).astype(float)
    if kind == "integers 0–99999":
        return rng.integers(0, 100000, shape).astype(float)
    if kind == "reals [0,1)":
        return rng.random(shape)
    if kind == "ties (0–2)":
        return rng.integers(0, 3, shape).astype(float)
    raise ValueError(kind)


def median_time(call, runs=3):
    times = []
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def seconds(t):
    return f"{t * 1000:.1f} ms" if t < 1 else f"{t:.2f} s"


def machine():
    cpu = platform.processor() or "?"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return (f"{os.cpu_count()} CPUs ({cpu}), Python {platform.python_version()}, "
            f"NumPy {np.__version__}, scipy {__import__('scipy').__version__}, "
            f"coopt {coopt.__version__}")


LSA_KINDS = ["reals", "decimals", "decimals (3 places)", "integers 0–99", "integers 0–99999",
             "Euclidean distances", "Machol–Wien"]


def lsa_costs(kind, shape, rng):
    if kind == "reals":
        return rng.random(shape)
    if kind == "decimals":
        return rng.integers(0, 10000, shape) / 100
    if kind == "decimals (3 places)":
        return rng.integers(0, 100000, shape) / 1000
    if kind == "Euclidean distances":
        # Between two point sets drawn in the unit square, as a tracker or a
        # matcher pairs detections.
        rows, columns = rng.random((shape[0], 1, 2)), rng.random((1, shape[1], 2))
        return np.hypot(*(rows - columns).transpose(2, 0, 1))
    if kind == "integers 0–99":
        return rng.integers(0, 100, shape).astype(float)
    if kind == "integers 0–99999":
        return rng.integers(0, 100000, shape).astype(float)
    if kind == "Machol–Wien":
        return np.outer(np.arange(1, shape[0] + 1), np.arange(1, shape[1] + 1)).astype(float)
    raise ValueError(kind)


def in_turn(calls, repeat):
    """Median seconds of each call, the calls taken in turn repeat times."""
    times = [[] for _ in calls]
    results = [None] * len(calls)
    for _ in range(repeat):
        for k, call in enumerate(calls):
            start = time.perf_counter()
            results[k] = call()
            times[k].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times], results


def lsa_main(sizes):
    repeat = int(os.environ.get("REPEAT", "5"))
    shapes = [(n, n) for n in sizes or [1000, 2000]] + [(500, 5000), (50, 20000)]
    rng = np.random.default_rng(2026)
    print(f"{datetime.date.today()}, {machine()}, median of {repeat} taken in turn")
    print()
    print("| costs | shape | coopt.linear_sum_assignment | scipy | ratio |")
    print("|---|---|---|---|---|")
    for kind in LSA_KINDS:
        for shape in shapes:
            if kind == "Machol–Wien" and shape[0] == shape[1] and shape[0] > 2000:
                continue
            cost = lsa_costs(kind, shape, rng)
            (ours, theirs), ((r, c), (sr, sc)) = in_turn(
                [lambda: coopt.linear_sum_assignment(cost), lambda: linear_sum_assignment(cost)],
                repeat)
            mine, best = cost[r, c].sum(), cost[sr, sc].sum()
            if abs(mine - best) > 1e-9 * max(1.0, abs(best)):
                sys.exit(f"{kind} {shape}: coopt's cost {mine!r} is not scipy's {best!r}")
            print(f"| {kind} | {shape[0]} × {shape[1]} | {seconds(ours)} | {seconds(theirs)} "
                  f"| {ours / theirs:.2f} |", flush=True)


PER_CALL_SHAPES = [(2, 2), (5, 5), (10, 10), (20, 20), (50, 50), (100, 100), (400, 400),
                   (5, 10), (20, 50), (50, 100), (10, 5), (50, 20), (100, 50)]


def per_call_kind(kind, shape, rng):
    if kind == "reals":
        return rng.random(shape)
    return rng.integers(0, 100, shape).astype(float)


def per_call_main():
    repeat = int(os.environ.get("REPEAT", "5"))
    rng = np.random.default_rng(2027)
    print(f"{datetime.date.today()}, {machine()}, per call over fresh matrices, "
          f"median of {repeat} loops taken in turn")
    print()
    print("| costs | shape | coopt per call | scipy per call | ratio |")
    print("|---|---|---|---|---|")
    for kind in ["reals", "integers 0–99"]:
        for shape in PER_CALL_SHAPES:
            count = max(10, min(5000, int(3e6 / (shape[0] * shape[1] * min(shape)))))
            ours, theirs = [], []
            for _ in range(repeat):
                for solver, times in [(coopt.linear_sum_assignment, ours),
                                      (linear_sum_assignment, theirs)]:
                    matrices = [per_call_kind(kind, shape, rng) for _ in range(count)]
                    start = time.perf_counter()
                    for cost in matrices:
                        solver(cost)
                    times.append((time.perf_counter() - start) / count)
            o, t = statistics.median(ours), statistics.median(theirs)
            print(f"| {kind} | {shape[0]} × {shape[1]} | {o * 1e6:.1f} µs | {t * 1e6:.1f} µs "
                  f"| {o / t:.2f} |", flush=True)


def batch_main(thread_counts):
    repeat = int(os.environ.get("REPEAT", "5"))
    rng = np.random.default_rng(2028)
    print(f"{datetime.date.today()}, {machine()}, {len(os.sched_getaffinity(0))} cores usable, "
          f"median of {repeat} taken in turn")
    print()
    print("| matrices | threads | batch | Python loop over scipy | ratio |")
    print("|---|---|---|---|---|")
    ragged = [rng.random(tuple(rng.integers(10, 201, 2))) for _ in range(2000)]
    cases = [("10,000 × 5 × 5", rng.random((10000, 5, 5))),
             ("10,000 × 5 × 5 integers 0–99", rng.integers(0, 100, (10000, 5, 5)).astype(float)),
             ("10,000 × 50 × 50", rng.random((10000, 50, 50))),
             ("2,000 ragged, 10–200 rows and columns", ragged)]
    for name, costs in cases:
        for threads in thread_counts or [None]:
            (ours, theirs), (found, _) = in_turn(
                [lambda: coopt.linear_sum_assignment_batch(costs, threads=threads),
                 lambda: [linear_sum_assignment(c) for c in costs]], repeat)
            for cost, (r, c) in zip(costs, found):
                sr, sc = linear_sum_assignment(cost)
                if abs(cost[r, c].sum() - cost[sr, sc].sum()) > 1e-9 * max(1.0, abs(cost[sr, sc].sum())):
                    sys.exit(f"{name}: a batch optimum is not scipy's")
            print(f"| {name} | {threads or 'all'} | {seconds(ours)} | {seconds(theirs)} "
                  f"| {ours / theirs:.2f} |", flush=True)


def main():
    if sys.argv[1:2] == ["--lsa"]:
        lsa_main([int(a) for a in sys.argv[2:]])
        return
    if sys.argv[1:2] == ["--per-call"]:
        per_call_main()
        return
    if sys.argv[1:2] == ["--batch"]:
        batch_main([int(a) for a in sys.argv[2:]])
        return
    sizes = [int(a) for a in sys.argv[1:]] or [500, 1000]
    kinds = ["integers 0–99", "integers 0–99999", "reals [0,1)", "ties (0–2)"]
    cases = [(kind, (n, n)) for n in sizes for kind in kinds]
    cases += [("integers 0–99999", (500, 5000)), ("reals [0,1)", (500, 5000))]
    rng = np.random.default_rng(2026)

    print(f"{datetime.date.today()}, {machine()}")
    print()
    print("| costs | shape | coopt.solve | scipy | solve / scipy | optimal_pairs (all rows) "
          "| pairs / solve |")
    print("|---|---|---|---|---|---|---|")
    for kind, shape in cases:
        cost = costs(kind, shape, rng)
        ours, (alignment, reduced) = median_time(lambda: coopt.solve(cost))
        theirs, (rows, columns) = median_time(lambda: linear_sum_assignment(cost))
        mine = cost[np.arange(shape[0]), alignment].sum()
        best = cost[rows, columns].sum()
        if abs(mine - best) > 1e-9 * max(1.0, abs(best)):
            sys.exit(f"{kind} {shape}: coopt's cost {mine!r} is not scipy's {best!r}")
        pairs_time, _ = median_time(lambda: coopt.optimal_pairs(cost, alignment, reduced))
        print(f"| {kind} | {shape[0]} × {shape[1]} | {seconds(ours)} | {seconds(theirs)} "
              f"| {ours / theirs:.1f} | {seconds(pairs_time)} | {pairs_time / ours:.2f} |",
              flush=True)


if __name__ == "__main__":
    main()
