#!/usr/bin/python3
"""In-process timings of the Python module against scipy on the same arrays.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [n ...]
    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py --lsa [n ...]
    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py --per-call [n ...]
    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py --regrets [n ...]

Default sizes 500 and 1000, plus one wide 500 x 5000 matrix. Each time is the
median of three runs: coopt.solve, scipy.optimize.linear_sum_assignment, and
coopt.optimal_pairs over all rows from solve's result. Every optimum is
checked against scipy's before it is reported. Prints a Markdown table.

--lsa: the drop-in coopt.linear_sum_assignment against scipy's function on
reals, decimals (2 places), integers 0-99 and 0-99999 and Machol-Wien
((i + 1)(j + 1)), square n x n (default 1000 and 2000; Machol-Wien up to
2000) and wide 500 x 5000 and 50 x 20000; the two calls taken in turn,
REPEAT times (default 5), medians reported.

--per-call: the drop-in's time per call on small matrices (default n = 5,
10, 50 and 100, reals), each call on a fresh matrix: CALLS matrices
(default 2000) drawn first, then coopt's call and scipy's on each in turn;
medians per call.

--regrets: coopt.regrets over all rows and over a tenth of them against
scipy's linear_sum_assignment on the same uniform reals (default n = 500
and 1000), each on a fresh matrix per round, in turn, REPEAT rounds
(default 3), medians reported.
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


LSA_KINDS = ["reals", "decimals", "integers 0–99", "integers 0–99999", "Machol–Wien"]


def lsa_costs(kind, shape, rng):
    if kind == "reals":
        return rng.random(shape)
    if kind == "decimals":
        return rng.integers(0, 10000, shape) / 100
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


def per_call_main(sizes):
    calls = int(os.environ.get("CALLS", "2000"))
    rng = np.random.default_rng(2026)
    print(f"{datetime.date.today()}, {machine()}, {calls} fresh matrices per size, calls in turn")
    print()
    print("| costs | shape | coopt.linear_sum_assignment per call | scipy per call | ratio |")
    print("|---|---|---|---|---|")
    for n in sizes or [5, 10, 50, 100]:
        matrices = [rng.random((n, n)) for _ in range(calls)]
        ours, theirs = [], []
        for cost in matrices:
            start = time.perf_counter()
            r, c = coopt.linear_sum_assignment(cost)
            middle = time.perf_counter()
            sr, sc = linear_sum_assignment(cost)
            end = time.perf_counter()
            ours.append(middle - start)
            theirs.append(end - middle)
            if abs(cost[r, c].sum() - cost[sr, sc].sum()) > 1e-9 * max(1.0, abs(cost[sr, sc].sum())):
                sys.exit(f"{n} x {n}: coopt's cost is not scipy's")
        mine, best = statistics.median(ours), statistics.median(theirs)
        print(f"| reals | {n} × {n} | {mine * 1e6:.1f} µs | {best * 1e6:.1f} µs | {mine / best:.2f} |",
              flush=True)


def regrets_main(sizes):
    repeat = int(os.environ.get("REPEAT", "3"))
    rng = np.random.default_rng(2026)
    print(f"{datetime.date.today()}, {machine()}, median of {repeat} fresh matrices, in turn")
    print()
    print("| n | regrets, all rows | a tenth of the rows | scipy | all rows / scipy |")
    print("|---|---|---|---|---|")
    for n in sizes or [500, 1000]:
        every, tenth, theirs = [], [], []
        for _ in range(repeat):
            cost = rng.random((n, n))
            start = time.perf_counter()
            coopt.regrets(cost)
            every.append(time.perf_counter() - start)
            start = time.perf_counter()
            coopt.regrets(cost, rows=range(0, max(1, n // 10)))
            tenth.append(time.perf_counter() - start)
            start = time.perf_counter()
            linear_sum_assignment(cost)
            theirs.append(time.perf_counter() - start)
        a, b, c = (statistics.median(t) for t in (every, tenth, theirs))
        print(f"| {n} | {seconds(a)} | {seconds(b)} | {seconds(c)} | {a / c:.0f} × |", flush=True)


def main():
    modes = {"--lsa": lsa_main, "--per-call": per_call_main, "--regrets": regrets_main}
    if sys.argv[1:2] and sys.argv[1] in modes:
        modes[sys.argv[1]]([int(a) for a in sys.argv[2:]])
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
