#!/usr/bin/python3
"""Peak memory of one coopt call (regrets, alternatives or optimal_pairs) on
a fresh matrix, as a multiple of the matrix's doubles: the caller's matrix
and the result counted, the interpreter with NumPy and coopt loaded not.

    taskset -c 4,5 env PYTHONPATH=build/release/python /usr/bin/python3 \\
        bench/regrets_memory.py [call] [kind:n ...]

kinds as bench/regrets_bench.py's. Each case runs in a process of its own,
since the peak (ru_maxrss) only ever rises; the matrix is made in strips,
so that no temporary of its size counts.
"""

import resource
import subprocess
import sys
import time

import numpy as np

KINDS = {
    "reals": lambda rng, shape: rng.random(shape),
    "ints99": lambda rng, shape: rng.integers(0, 100, shape),
    "ints99999": lambda rng, shape: rng.integers(0, 100000, shape),
    "dec3": lambda rng, shape: rng.integers(0, 100000, shape) / 1000.0,
}


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def one_case(call, kind, n):
    import coopt

    rng = np.random.default_rng(30)
    base = peak_bytes()
    cost = np.empty((n, n))
    for i in range(0, n, 64):
        cost[i:i + 64] = KINDS[kind](rng, (min(64, n - i), n))
    start = time.perf_counter()
    result = getattr(coopt, call)(cost)
    seconds = time.perf_counter() - start
    del result
    print(f"| {call} | {kind} {n}x{n} | {seconds:.2f} | {(peak_bytes() - base) / (8.0 * n * n):.2f} |", flush=True)


def main(argv):
    if argv[:1] == ["--one"]:
        one_case(argv[1], argv[2], int(argv[3]))
        return
    call = "regrets"
    if argv and ":" not in argv[0]:
        call, argv = argv[0], argv[1:]
    print("| call | matrix | time (s) | peak / matrix |")
    print("|---|---|---|---|")
    for case in argv or ["reals:2000", "ints99999:2000", "dec3:2000"]:
        kind, n = case.split(":")
        subprocess.run([sys.executable, __file__, "--one", call, kind, n], check=True)


if __name__ == "__main__":
    main(sys.argv[1:])
