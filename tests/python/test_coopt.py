"""The Python module coopt against scipy, against the two programs, on bad
input, through its files, and under threads and signals.

Run by CTest, one test class per CTest test, with PYTHONPATH holding the
built module and these variables: TALQUIN, VORNISH (the programs),
DUMP_SOLUTION (the programs' build of the engine, writing a solution's
bits) and COOPT_SOURCE_DIR.
"""

import contextlib
import io
import itertools
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np

import coopt
from cost_kinds import random_costs

try:
    from scipy.optimize import linear_sum_assignment
except ImportError:  # Debian: python3-scipy
    linear_sum_assignment = None

SOURCE_DIR = pathlib.Path(os.environ.get("COOPT_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


def program(name):
    path = os.environ.get(name)
    if not path:
        raise unittest.SkipTest(f"{name} is not set: run through CTest")
    return path


def assignment_cost(cost, alignment):
    return cost[np.arange(cost.shape[0]), alignment].sum()


def check_solution(test, cost, alignment, reduced):
    """What every solution must be, whatever the matrix."""
    n, m = cost.shape
    test.assertEqual(alignment.dtype, np.int64)
    test.assertEqual(reduced.dtype, np.float64)
    test.assertEqual(alignment.shape, (n,))
    test.assertEqual(reduced.shape, (n, m))
    test.assertEqual(len(set(alignment.tolist())), n)
    test.assertTrue(((alignment >= 0) & (alignment < m)).all())
    test.assertTrue((reduced >= 0).all())
    test.assertTrue((reduced[np.arange(n), alignment] == 0).all())


KINDS = ["integers 0-99", "integers 0-99999", "negative integers", "ties",
         "reals", "negative reals", "huge reals"]
SHAPES = [(1, 1), (1, 6), (2, 2), (3, 5), (7, 7), (20, 20), (20, 45), (60, 60), (60, 200),
          (150, 150)]


@unittest.skipIf(linear_sum_assignment is None, "scipy is not installed")
class AgreementTest(unittest.TestCase):
    def test_optimal_cost_equals_scipys(self):
        for (kind, shape), seed in zip(itertools.product(KINDS, SHAPES), itertools.count()):
            cost = random_costs(kind, shape, seed)
            with self.subTest(kind=kind, shape=shape):
                alignment, reduced = coopt.solve(cost)
                check_solution(self, cost, alignment, reduced)
                rows, columns = linear_sum_assignment(cost)
                ours = assignment_cost(cost, alignment)
                theirs = cost[rows, columns].sum()
                if "integers" in kind or kind == "ties":
                    self.assertEqual(ours, theirs)
                else:
                    self.assertLessEqual(abs(ours - theirs), 1e-9 * abs(theirs))

    def test_all_equal_costs(self):
        for shape in [(4, 4), (3, 8)]:
            with self.subTest(shape=shape):
                cost = np.full(shape, 7.0)
                alignment, reduced = coopt.solve(cost)
                check_solution(self, cost, alignment, reduced)
                pairs = coopt.optimal_pairs(cost, alignment, reduced)
                for columns in pairs:
                    np.testing.assert_array_equal(columns, np.arange(shape[1]))

    def test_pairs_are_exactly_the_columns_of_optimal_assignments(self):
        # (i, j) is an optimal pair when pairing them and solving the rest
        # optimally reaches the optimum; integer costs make that exact.
        for (kind, shape), seed in zip(
                itertools.product(["integers 0-99", "ties", "negative integers"],
                                  [(1, 3), (4, 4), (5, 5), (4, 7), (6, 6)]),
                itertools.count(100)):
            cost = random_costs(kind, shape, seed)
            with self.subTest(kind=kind, shape=shape):
                rows, columns = linear_sum_assignment(cost)
                optimum = cost[rows, columns].sum()
                expected = []
                for i in range(shape[0]):
                    found = []
                    for j in range(shape[1]):
                        rest = np.delete(np.delete(cost, i, axis=0), j, axis=1)
                        r, c = linear_sum_assignment(rest)
                        if cost[i, j] + rest[r, c].sum() == optimum:
                            found.append(j)
                    expected.append(found)
                pairs = coopt.optimal_pairs(cost)
                self.assertEqual([p.tolist() for p in pairs], expected)
                self.assertTrue(all(p.dtype == np.int64 for p in pairs))
                # A part of the rows gives that part of the sets.
                alignment, reduced = coopt.solve(cost)
                for rows_arg, part in [(range(1, shape[0]), expected[1:]),
                                       (slice(None, 2), expected[:2]),
                                       (slice(-1, None), expected[-1:]),
                                       (range(2, 2), []), (slice(5, 1), [])]:
                    got = coopt.optimal_pairs(cost, alignment, reduced, rows_arg)
                    self.assertEqual([p.tolist() for p in got], part, rows_arg)


class ProgramsTest(unittest.TestCase):
    """The module's results are the programs', bit for bit and byte for byte."""

    CASES = [("reals", (40, 40)), ("integers 0-99", (50, 50)), ("ties", (30, 30)),
             ("negative reals", (25, 60)), ("integers 0-99999", (12, 30)),
             ("huge reals", (20, 20))]

    def setUp(self):
        self.talquin = program("TALQUIN")
        self.vornish = program("VORNISH")
        self.dump = program("DUMP_SOLUTION")
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.path = pathlib.Path(self.dir.name)

    def run_program(self, *args):
        subprocess.run(args, check=True, cwd=self.path, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def in_memory(self, matrix_file):
        """The programs' engine on the file: alignment and reduced, exact."""
        raw = subprocess.run([self.dump, matrix_file], check=True, capture_output=True).stdout
        n, m = np.frombuffer(raw[:16], dtype=np.int64)
        alignment = np.frombuffer(raw[16:16 + 8 * n], dtype=np.int64)
        reduced = np.frombuffer(raw[16 + 8 * n:], dtype=np.float64).reshape(n, m)
        return alignment, reduced

    def test_solutions_and_files_equal_the_programs(self):
        for (kind, shape), seed in zip(self.CASES, itertools.count(200)):
            cost = random_costs(kind, shape, seed)
            n = shape[0]
            with self.subTest(kind=kind, shape=shape):
                original = str(self.path / "original.txt")
                with open(original, "w") as out:  # 17 digits: every double exactly
                    out.write(f"{shape[0]} {shape[1]}\n")
                    for row in cost:
                        out.write(" ".join(f"{v:.17g}" for v in row) + "\n")
                np.testing.assert_array_equal(coopt.read_matrix(original), cost)

                alignment, reduced = coopt.solve(cost)
                their_alignment, their_reduced = self.in_memory(original)
                np.testing.assert_array_equal(alignment, their_alignment)
                self.assertEqual(reduced.tobytes(), their_reduced.tobytes())  # bit for bit

                self.run_program(self.talquin, "alignment.txt", "modified.txt", original)
                coopt.write_alignment(self.path / "our_alignment.txt", alignment)
                coopt.write_matrix(self.path / "our_modified.txt", reduced)
                for ours, theirs in [("our_alignment.txt", "alignment.txt"),
                                     ("our_modified.txt", "modified.txt")]:
                    self.assertEqual((self.path / ours).read_bytes(),
                                     (self.path / theirs).read_bytes(), theirs)
                np.testing.assert_array_equal(coopt.read_alignment(self.path / "alignment.txt"),
                                              alignment)

                for first, last in [(0, n - 1), (1, n - 2)]:
                    self.run_program(self.vornish, "pairs", "alignment.txt", "modified.txt",
                                     original, str(first), str(last))
                    pairs_file = self.path / f"pairs_{first}_{last}"
                    start, end, theirs = coopt.read_pairs(pairs_file)
                    self.assertEqual((start, end), (first, last))
                    for rows_arg in [range(first, last + 1), slice(first, last + 1)]:
                        ours = coopt.optimal_pairs(cost, alignment, reduced, rows_arg)
                        self.assertEqual([p.tolist() for p in ours],
                                         [p.tolist() for p in theirs])
                    # Solving first inside optimal_pairs gives the same sets.
                    solved_first = coopt.optimal_pairs(cost, rows=range(first, last + 1),
                                                       threads=2)
                    self.assertEqual([p.tolist() for p in solved_first],
                                     [p.tolist() for p in theirs])
                    coopt.write_pairs(self.path / "our_pairs", ours, first)
                    self.assertEqual((self.path / "our_pairs").read_bytes(),
                                     pairs_file.read_bytes())


class ErrorsTest(unittest.TestCase):
    def test_bad_input_raises_with_the_programs_words(self):
        ok = np.array([[4.0, 1, 3], [2, 0, 5], [3, 2, 2]])
        alignment, reduced = coopt.solve(ok)
        negative = reduced.copy()
        negative[0, 2] = -1.0
        non_zero = reduced.copy()
        non_zero[0, alignment[0]] = 0.5
        with_nan = ok.copy()
        with_nan[1, 2] = np.nan

        def with_value(value):
            cost = ok.copy()
            cost[2, 1] = value
            return cost

        beyond = "cost matrix holds a cost beyond \\+-1e300, too large to solve safely"
        cases = [
            # solve and optimal_pairs refuse the same cost matrices.
            ("more rows", lambda f: f([[1, 2], [3, 4], [5, 6]]), ValueError,
             "cost matrix has more rows than columns$"),
            ("no rows", lambda f: f(np.zeros((0, 3))), ValueError,
             "cost matrix must have positive number of rows and columns"),
            ("no columns", lambda f: f(np.zeros((2, 0))), ValueError,
             "cost matrix must have positive number of rows and columns"),
            ("1-D", lambda f: f([1.0, 2.0]), ValueError, "cost matrix must be a 2-D array, not 1-D"),
            ("3-D", lambda f: f(np.zeros((2, 2, 2))), ValueError,
             "cost matrix must be a 2-D array, not 3-D"),
            ("scalar", lambda f: f(3.0), ValueError, "cost matrix must be a 2-D array, not 0-D"),
            ("NaN", lambda f: f(with_nan), ValueError, "cost matrix holds a NaN \\(row 1, column 2\\)"),
            ("+inf", lambda f: f(with_value(np.inf)), ValueError, beyond + " \\(row 2, column 1\\)"),
            ("-inf", lambda f: f(with_value(-np.inf)), ValueError, beyond),
            ("above 1e300", lambda f: f(with_value(1.01e300)), ValueError, beyond),
            ("below -1e300", lambda f: f(with_value(-2e300)), ValueError, beyond),
            # What NumPy cannot cast to float64 safely, as scipy's call.
            ("not numbers", lambda f: f([["a", "b"], ["c", "d"]]), TypeError, "Cannot cast array data"),
            ("complex", lambda f: f(np.array([[1 + 1j, 2], [3, 4]])), TypeError, "Cannot cast"),
            ("bytes", lambda f: f(np.array([[b"1", b"2"]])), TypeError, "Cannot cast"),
            ("datetime64", lambda f: f(np.array([[1, 2]], dtype="datetime64[s]")), TypeError,
             "Cannot cast"),
            ("timedelta64", lambda f: f(np.array([[1, 2]], dtype="timedelta64[s]")), TypeError,
             "Cannot cast"),
            ("structured", lambda f: f(np.zeros((2, 2), dtype=[("a", float)])), TypeError,
             "Cannot cast"),
            ("objects", lambda f: f(np.array([[1, None]], dtype=object)), TypeError, "Cannot cast"),
            ("threads 0", lambda f: f(ok, threads=0), ValueError,
             "threads must be a positive number, not 0"),
            ("threads -2", lambda f: f(ok, threads=-2), ValueError,
             "threads must be a positive number, not -2"),
            ("threads 1.5", lambda f: f(ok, threads=1.5), TypeError,
             "threads must be None or a positive int, not float"),
            ("threads True", lambda f: f(ok, threads=True), TypeError,
             "threads must be None or a positive int, not bool"),
        ]
        for (name, call, error, message), function in itertools.product(
                cases, [coopt.solve, coopt.optimal_pairs]):
            with self.subTest(name, function=function.__name__):
                with self.assertRaisesRegex(error, "^" + message):
                    call(function)

        pairs = coopt.optimal_pairs
        wide = np.arange(12.0).reshape(3, 4)
        misfits = [
            ("alignment alone", lambda: pairs(ok, alignment), ValueError,
             "alignment and reduced go together"),
            ("reduced alone", lambda: pairs(ok, reduced=reduced), ValueError,
             "alignment and reduced go together"),
            ("reduced of another shape", lambda: pairs(wide, alignment, reduced), ValueError,
             "cost matrix and reduced do not have the same dimensions$"),
            ("reduced 1-D", lambda: pairs(ok, alignment, reduced[0]), ValueError,
             "reduced must be a 2-D array"),
            ("alignment too short", lambda: pairs(ok, alignment[:2], reduced), ValueError,
             "alignment and the paired cost matrices do not have the same number of rows$"),
            ("alignment 2-D", lambda: pairs(ok, alignment.reshape(3, 1), reduced), ValueError,
             "alignment must be a 1-D array"),
            ("alignment of floats", lambda: pairs(ok, alignment.astype(float), reduced),
             ValueError, "alignment must hold integers"),
            ("a column twice", lambda: pairs(ok, [1, 1, 2], reduced), ValueError,
             "alignment must hold distinct columns within 0 and 2"),
            ("a column outside", lambda: pairs(ok, [1, 0, 3], reduced), ValueError,
             "alignment must hold distinct columns within 0 and 2"),
            ("a negative column", lambda: pairs(ok, [-1, 0, 2], reduced), ValueError,
             "alignment must hold distinct columns within 0 and 2"),
            ("beyond int", lambda: pairs(ok, [2**40, 0, 2], reduced), ValueError,
             "alignment holds 1099511627776, beyond the int range"),
            ("negative reduced", lambda: pairs(ok, alignment, negative), ValueError,
             "reduced cannot belong to alignment: it has a negative entry or a non-zero "
             "aligned cell$"),
            ("non-zero aligned cell", lambda: pairs(ok, alignment, non_zero), ValueError,
             "reduced cannot belong to alignment"),
            ("reduced with NaN", lambda: pairs(ok, alignment, np.where(reduced == 1, np.nan, reduced)),
             ValueError, "reduced holds a NaN"),
            ("rows beyond", lambda: pairs(ok, rows=range(1, 4)), ValueError,
             "1 and 3 do not lie within the rows 0 to 2 of cost matrix$"),
            ("rows below", lambda: pairs(ok, rows=range(-1, 2)), ValueError,
             "-1 and 1 do not lie within the rows 0 to 2"),
            ("rows past the ints", lambda: pairs(ok, rows=range(2**70, 2**70 + 1)), ValueError,
             f"{2**70} and {2**70} do not lie within the rows 0 to 2 of cost matrix$"),
            ("an alignment 1e-11 worse", lambda: pairs([[0, 1e-11], [0, 0]], [1, 0], np.zeros((2, 2))),
             ValueError, "alignment is not an optimal assignment of cost matrix$"),
            ("zero reduced costs of other costs", lambda: pairs([[1, 0], [0, 1]], [0, 1], np.zeros((2, 2))),
             ValueError, "reduced cannot belong to alignment: cost matrix minus it is not a value "
             "per row plus a value per column$"),
            ("range step", lambda: pairs(ok, rows=range(0, 3, 2)), ValueError,
             "rows must be a range with step 1"),
            ("slice step", lambda: pairs(ok, rows=slice(None, None, -1)), ValueError,
             "rows must be a slice with step 1"),
            ("rows a list", lambda: pairs(ok, rows=[0, 1]), TypeError,
             "rows must be None, a range or a slice, not list"),
        ]
        for name, call, error, message in misfits:
            with self.subTest(name):
                with self.assertRaisesRegex(error, "^" + message):
                    call()

    def test_refusals_are_vornish_words(self):
        """The same refused inputs through vornish and the module: one message,
        naming files there and arguments here."""
        vornish = program("VORNISH")
        names = {"A.txt": "alignment", "M.txt": "reduced", "O.txt": "cost matrix"}
        cases = [
            ("a column twice", [[4, 1, 3], [2, 0, 5], [3, 2, 2]], [1, 1, 2], None, (0, 2)),
            ("negative reduced", [[4, 1, 3], [2, 0, 5], [3, 2, 2]], [1, 0, 2],
             [[1, 0, 1], [0, 0, 4], [-0.5, 1, 0]], (0, 2)),
            ("rows outside", [[4, 1, 3], [2, 0, 5], [3, 2, 2]], [1, 0, 2], None, (1, 3)),
            ("1e-11 worse", [[0, 1e-11], [0, 0]], [1, 0], [[0, 0], [0, 0]], (0, 1)),
            ("8 worse near 1e15", [[1e15, 1e15 + 8], [1e15, 1e15]], [1, 0], [[0, 0], [0, 0]],
             (0, 1)),
            ("not a value per row and column", [[1, 0], [0, 1]], [0, 1], [[0, 0], [0, 0]], (0, 1)),
        ]
        for name, cost, alignment, reduced, (first, last) in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                cost = np.array(cost, dtype=float)
                if reduced is None:
                    reduced = coopt.solve(cost)[1]
                reduced = np.array(reduced, dtype=float)
                coopt.write_matrix(pathlib.Path(d) / "O.txt", cost)
                coopt.write_matrix(pathlib.Path(d) / "M.txt", reduced)
                coopt.write_alignment(pathlib.Path(d) / "A.txt", alignment)
                run = subprocess.run([vornish, "p", "A.txt", "M.txt", "O.txt", str(first), str(last)],
                                     cwd=d, capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stderr)
                words = run.stderr.strip()
                for file, argument in names.items():
                    words = words.replace(file, argument)
                with self.assertRaises(ValueError) as raised:
                    coopt.optimal_pairs(cost, alignment, reduced, range(first, last + 1))
                self.assertEqual(str(raised.exception), words)

    def test_threads_take_numpy_integers_and_reach_the_engine(self):
        cost = np.random.default_rng(3).random((60, 60))
        alone = coopt.solve(cost, threads=np.int64(1))
        for threads in [np.int32(2), 4, None, 10**30]:
            with self.subTest(threads=threads):
                alignment, reduced = coopt.solve(cost, threads=threads)
                np.testing.assert_array_equal(alignment, alone[0])
                self.assertEqual(reduced.tobytes(), alone[1].tobytes())

    def test_largest_costs_are_solved(self):
        for value in [1e300, -1e300]:
            with self.subTest(value=value):
                cost = np.array([[value, 0.0], [0.0, value]])
                alignment, reduced = coopt.solve(cost)
                check_solution(self, cost, alignment, reduced)

    def test_refused_files_raise_os_error_with_the_programs_message(self):
        with tempfile.TemporaryDirectory() as name:
            d = pathlib.Path(name)
            files = {"tall": "3 2\n1 2\n3 4\n5 6\n", "empty": "", "zero": "0 4\n",
                     "letters": "2 2\n1 2\n3 x\n", "no_rows": "0\n",
                     "pairs_short": "0 2\n1 \n"}
            for file, text in files.items():
                (d / file).write_text(text)
            missing = d / "missing"
            cases = [
                (coopt.read_matrix, missing, f"Error reading {missing}"),
                (coopt.read_matrix, d / "tall", f"{d / 'tall'} has more rows than columns"),
                (coopt.read_matrix, d / "zero",
                 f"{d / 'zero'} must have positive number of rows and columns"),
                (coopt.read_matrix, d / "letters", f"Error reading {d / 'letters'}"),
                (coopt.read_matrix, d, f"Error reading {d}"),
                (coopt.read_alignment, missing, f"Error reading {missing}"),
                (coopt.read_alignment, d / "no_rows",
                 f"{d / 'no_rows'} must have positive number of rows"),
                (coopt.read_pairs, missing, f"Error reading {missing}"),
                (coopt.read_pairs, d / "pairs_short", f"Error reading {d / 'pairs_short'}"),
            ]
            for read, path, message in cases:
                with self.subTest(read=read.__name__, path=path.name):
                    with self.assertRaises(OSError) as raised:
                        read(path)
                    self.assertEqual(str(raised.exception), message)
                    with self.assertRaises(OSError):
                        read(str(path))

            # A path that is not UTF-8 keeps its bytes in the message.
            odd = os.fsdecode(bytes(d / "no such directory") + b"/\xff\xfe")
            with self.assertRaises(OSError) as raised:
                coopt.read_matrix(odd)
            self.assertEqual(str(raised.exception), f"Error reading {odd}")

            unwritable = d / "no such directory" / "file"
            for write, value in [(coopt.write_matrix, [[1.0]]), (coopt.write_alignment, [0]),
                                 (coopt.write_pairs, None)]:
                with self.subTest(write=write.__name__):
                    with self.assertRaises(OSError) as raised:
                        if value is None:
                            write(unwritable, [[0]], 0)
                        else:
                            write(unwritable, value)
                    self.assertEqual(str(raised.exception), f"Error writing {unwritable}")

            target = d / "out"
            refused = [
                (lambda: coopt.write_matrix(target, [[np.nan, 1.0]]), "matrix holds a NaN"),
                (lambda: coopt.write_matrix(target, [[np.inf, 1.0]]), "matrix holds an infinite value"),
                (lambda: coopt.write_matrix(target, [[1.0], [2.0]]), "matrix has more rows than columns"),
                (lambda: coopt.write_alignment(target, []), "alignment must have positive number of rows"),
                (lambda: coopt.write_alignment(target, [0.5, 1]), "alignment must hold integers"),
                (lambda: coopt.write_pairs(target, [[0, 1], [-2]], 0), "pairs\\[1\\] holds a negative column"),
                (lambda: coopt.write_pairs(target, [[3, 3]], 0), "pairs\\[0\\] holds a column twice"),
                (lambda: coopt.write_pairs(target, [[3]], -1), "start must not be negative"),
                (lambda: coopt.write_pairs(target, [[3]], 2**31), "start and the rows of pairs"),
            ]
            for write, message in refused:
                with self.subTest(message):
                    with self.assertRaisesRegex(ValueError, "^" + message):
                        write()
                    self.assertFalse(target.exists())


class FilesTest(unittest.TestCase):
    def test_round_trips(self):
        rng = np.random.default_rng(5)
        with tempfile.TemporaryDirectory() as name:
            d = pathlib.Path(name)
            # Multiples of 1/1024 have at most 10 decimals: exact in the
            # 11-decimal text.
            matrix = rng.integers(-10**9, 10**9, (7, 11)) / 1024
            coopt.write_matrix(d / "m", matrix)
            back = coopt.read_matrix(d / "m")
            self.assertEqual(back.dtype, np.float64)
            np.testing.assert_array_equal(back, matrix)
            self.assertTrue((d / "m").read_text().startswith("7 11\n"))

            alignment = np.array([5, 0, 2**31 - 1, 3], dtype=np.uint32)
            coopt.write_alignment(str(d / "a"), alignment)
            self.assertEqual((d / "a").read_text(), "4\n5\n0\n2147483647\n3\n\n")
            back = coopt.read_alignment(d / "a")
            self.assertEqual(back.dtype, np.int64)
            np.testing.assert_array_equal(back, alignment)

            pairs = [[4, 0], np.array([3], dtype=np.int8), [], range(3)]
            coopt.write_pairs(d / "p", pairs, 6)
            self.assertEqual((d / "p").read_text(), "6 9\n0 4 \n3 \n\n0 1 2 \n")
            start, end, back = coopt.read_pairs(d / "p")
            self.assertEqual((start, end), (6, 9))
            self.assertEqual([p.tolist() for p in back], [[0, 4], [3], [], [0, 1, 2]])
            self.assertTrue(all(p.dtype == np.int64 for p in back))

            coopt.write_pairs(d / "e", [], 3)
            self.assertEqual((d / "e").read_text(), "3 2\n")
            self.assertEqual(coopt.read_pairs(d / "e"), (3, 2, []))

    def test_reads_the_committed_example_outputs(self):
        example = SOURCE_DIR / "examples"
        for name in ["example", "wide", "ties"]:
            with self.subTest(name):
                cost = coopt.read_matrix(example / f"{name}.txt")
                expected = example / "expected" / name
                alignment, reduced = coopt.solve(cost)
                np.testing.assert_array_equal(alignment,
                                              coopt.read_alignment(expected / "alignment.txt"))
                pairs_file = next(expected.glob("pairs_*"))
                start, end, pairs = coopt.read_pairs(pairs_file)
                self.assertEqual((start, end), (0, cost.shape[0] - 1))
                self.assertEqual([p.tolist() for p in coopt.optimal_pairs(cost)],
                                 [p.tolist() for p in pairs])
                with tempfile.TemporaryDirectory() as out:
                    coopt.write_matrix(pathlib.Path(out) / "modified.txt", reduced)
                    self.assertEqual((pathlib.Path(out) / "modified.txt").read_bytes(),
                                     (expected / "modified.txt").read_bytes())


class InputsTest(unittest.TestCase):
    def test_inputs_are_never_modified_and_any_layout_gives_one_result(self):
        base = random_costs("reals", (30, 40), 9)
        alignment, reduced = coopt.solve(base)
        pairs = [p.tolist() for p in coopt.optimal_pairs(base, alignment, reduced)]
        read_only = base.copy()
        read_only.flags.writeable = False
        layouts = {
            "C order": base.copy(),
            "Fortran order": np.asfortranarray(base),
            "strided": np.repeat(base, 2, axis=1)[:, ::2],
            "read-only": read_only,
            "list": base.tolist(),
        }
        for name, cost in layouts.items():
            with self.subTest(name):
                saved = np.array(cost, copy=True)
                got_alignment, got_reduced = coopt.solve(cost)
                np.testing.assert_array_equal(got_alignment, alignment)
                self.assertEqual(got_reduced.tobytes(), reduced.tobytes())
                given_alignment = alignment.copy()
                given_reduced = np.asfortranarray(reduced)
                got = coopt.optimal_pairs(cost, given_alignment, given_reduced, threads=1)
                self.assertEqual([p.tolist() for p in got], pairs)
                np.testing.assert_array_equal(given_alignment, alignment)
                np.testing.assert_array_equal(given_reduced, reduced)
                np.testing.assert_array_equal(np.asarray(cost), saved)
        # The results are new arrays: changing them changes no input.
        cost = base.copy()
        got_alignment, got_reduced = coopt.solve(cost)
        got_reduced[:] = -1
        got_alignment[:] = 0
        np.testing.assert_array_equal(cost, base)

    def test_integer_arrays_are_costs(self):
        cost = np.array([[4, 1, 3], [2, 0, 5], [3, 2, 2]], dtype=np.int32)
        saved = cost.copy()
        alignment, reduced = coopt.solve(cost)
        np.testing.assert_array_equal(alignment, [1, 0, 2])
        np.testing.assert_array_equal(cost, saved)
        self.assertEqual(reduced.dtype, np.float64)


class ConcurrencyTest(unittest.TestCase):
    def test_other_threads_run_during_a_solve(self):
        # Long enough (about a second) that a loaded machine still gives
        # this thread several turns.
        cost = random_costs("reals", (1400, 1400), 11)
        result = {}
        worker = threading.Thread(target=lambda: result.update(solution=coopt.solve(cost)))
        worker.start()
        # With the GIL held by the solve, this thread would not get past its
        # first sleep until the solve ended.
        turns = 0
        while worker.is_alive():
            turns += 1
            time.sleep(0.005)
        worker.join()
        self.assertGreaterEqual(turns, 3)
        np.testing.assert_array_equal(result["solution"][0], coopt.solve(cost)[0])

    def test_ctrl_c_stops_a_long_solve(self):
        # A solve that takes many seconds, interrupted after one.
        child = subprocess.Popen(
            [sys.executable, "-c", """if True:
                import sys, time
                import numpy as np
                import coopt
                cost = np.random.default_rng(1).random((4000, 4000))
                print("solving", flush=True)
                try:
                    coopt.solve(cost)
                    print("finished", flush=True)
                except KeyboardInterrupt:
                    print("interrupted", time.monotonic(), flush=True)
                # The engine stopped: the module is ready for the next call.
                print(coopt.solve([[2, 1], [1, 2]])[0].tolist(), flush=True)
            """],
            stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(child.stdout.readline().strip(), "solving")
            time.sleep(1.0)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            output, _ = child.communicate(timeout=60)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        lines = output.split("\n")
        self.assertEqual(child.returncode, 0, output)
        self.assertEqual(lines[0].split()[0], "interrupted", output)
        # Within about a second of the signal (the engine checks its flag once
        # per phase; 3 s leaves room for a loaded machine).
        self.assertLess(float(lines[0].split()[1]) - sent, 3.0)
        self.assertEqual(lines[1], "[1, 0]")


def every_assignment(cost):
    """(alignment, exact cost) of every assignment; costs in integers."""
    n, m = cost.shape
    return [(columns, sum(int(cost[i, j]) for i, j in enumerate(columns)))
            for columns in itertools.permutations(range(m), n)]


class BestAssignmentsTest(unittest.TestCase):
    def test_the_k_least_of_every_assignment(self):
        for kind, shape, seed in [("ties", (3, 3), 1), ("ties", (3, 5), 2),
                                  ("integers 0-99", (4, 4), 3), ("negative integers", (4, 6), 4),
                                  ("ties", (5, 5), 5)]:
            cost = random_costs(kind, shape, seed)
            every = sorted(c for _, c in every_assignment(cost))
            for k in [1, 4, len(every), len(every) + 2]:
                costs, alignments = coopt.best_assignments(cost, k)
                where = f"{kind} {shape} k={k}"
                self.assertEqual(costs.dtype, np.float64, where)
                self.assertEqual(alignments.dtype, np.int64, where)
                self.assertEqual(alignments.shape, (min(k, len(every)), shape[0]), where)
                self.assertEqual(costs.tolist(), every[:k], where)
                self.assertEqual(len({tuple(a) for a in alignments.tolist()}), len(costs), where)
                for total, alignment in zip(costs, alignments):
                    self.assertEqual(len(set(alignment.tolist())), shape[0], where)
                    self.assertEqual(assignment_cost(cost, alignment), total, where)

    def test_within_keeps_ties_at_the_limit(self):
        cost = random_costs("ties", (4, 5), 7)
        every = sorted(c for _, c in every_assignment(cost))
        for gap in [0, 1, 2]:
            costs, _ = coopt.best_assignments(cost, 10**6, within=gap)
            self.assertEqual(costs.tolist(), [c for c in every if c <= every[0] + gap])
        self.assertEqual(len(coopt.best_assignments(cost, 2, within=2)[0]), 2)

    def test_decimals_are_exact_and_reals_agree_with_their_sums(self):
        costs, alignments = coopt.best_assignments([[0.1, 0.7], [0.7, 0.2]], 2)
        self.assertEqual(costs.tolist(), [0.3, 1.4])  # 0.1 + 0.2 is 0.3 here
        self.assertEqual(alignments.tolist(), [[0, 1], [1, 0]])
        cost = random_costs("reals", (6, 8), 9)
        costs, alignments = coopt.best_assignments(cost, 50)
        self.assertTrue((np.diff(costs) >= 0).all())
        sums = np.array([assignment_cost(cost, a) for a in alignments])
        np.testing.assert_allclose(sums, costs, rtol=1e-15, atol=0)
        # The same matrix gives the same list, ties and all.
        again = coopt.best_assignments(cost, 50)
        self.assertEqual(again[1].tolist(), alignments.tolist())

    def test_bad_arguments(self):
        cost = np.ones((2, 3))
        self.assertEqual(coopt.best_assignments(cost, 0)[1].shape, (0, 2))
        self.assertEqual(len(coopt.best_assignments(cost, np.int64(2))[0]), 2)
        for k, error in [(-1, ValueError), (True, TypeError), (1.5, TypeError), ("3", TypeError)]:
            with self.assertRaises(error, msg=repr(k)):
                coopt.best_assignments(cost, k)
        for within, error in [(-0.5, ValueError), (float("nan"), ValueError), ("1", TypeError)]:
            with self.assertRaises(error, msg=repr(within)):
                coopt.best_assignments(cost, 3, within=within)
        for bad in [np.ones((3, 2)), np.ones(3), [[1.0, np.inf]], [[1.0, 1e301]]]:
            with self.assertRaises(ValueError, msg=repr(bad)):
                coopt.best_assignments(bad, 3)


class RegretsTest(unittest.TestCase):
    """Regrets, pairs within a limit and alternatives: brute force on small
    matrices, and vornish --within --regrets value for value."""

    @staticmethod
    def brute_force(cost):
        n, m = cost.shape
        totals = {}
        for columns in itertools.permutations(range(m), n):
            totals[columns] = sum(cost[i, j] for i, j in enumerate(columns))
        return totals

    def test_against_brute_force(self):
        rng = np.random.default_rng(12)
        for trial in range(40):
            n = int(rng.integers(1, 4))
            m = n + int(rng.integers(0, 3))
            # Quarters: every sum exact in doubles, so plain arithmetic is
            # the truth here.
            cost = rng.integers(-8, 9, (n, m)) / 4.0
            totals = self.brute_force(cost)
            least = min(totals.values())
            want = np.full((n, m), np.inf)
            for columns, total in totals.items():
                for i, j in enumerate(columns):
                    want[i, j] = min(want[i, j], total - least)
            with self.subTest(trial=trial):
                np.testing.assert_array_equal(coopt.regrets(cost), want)
                np.testing.assert_array_equal(coopt.regrets(cost, rows=range(n - 1, n)), want[n - 1:])
                limit = float(want.flat[int(rng.integers(0, want.size))])
                listed = coopt.optimal_pairs(cost, within=limit)
                for i in range(n):
                    self.assertEqual(listed[i].tolist(), [j for j in range(m) if want[i, j] <= limit])
                alignment, reduced = coopt.solve(cost)
                least_cost, second, tolerances, own = coopt.alternatives(cost, alignment=alignment,
                                                                         reduced=reduced)
                np.testing.assert_array_equal(own, alignment)
                others = [t for columns, t in totals.items() if list(columns) != alignment.tolist()]
                self.assertEqual(least_cost, least)
                self.assertEqual(second, min(others) if others else np.inf)
                for i in range(n):
                    off = [want[i, j] for j in range(m) if j != alignment[i]]
                    self.assertEqual(tolerances[i], min(off) if off else np.inf)
                # The solution given or not: the same regrets and pairs;
                # alone, the tolerances belong to the exact solve's own
                # optimal alignment.
                np.testing.assert_array_equal(coopt.regrets(cost, alignment, reduced, rows=slice(1, n)),
                                              want[1:])
                self.assertEqual([p.tolist() for p in coopt.optimal_pairs(cost, alignment, reduced, within=limit)],
                                 [p.tolist() for p in listed])
                least_alone, _, tolerances_alone, own = coopt.alternatives(cost)
                self.assertEqual(least_alone, least)
                self.assertEqual(totals[tuple(own.tolist())], least)
                for i in range(n):
                    off = [want[i, j] for j in range(m) if j != own[i]]
                    self.assertEqual(tolerances_alone[i], min(off) if off else np.inf)

    def test_vornish_writes_the_same_regrets(self):
        vornish = program("VORNISH")
        talquin = program("TALQUIN")
        cost = np.random.default_rng(4).random((7, 9))
        with tempfile.TemporaryDirectory() as d:
            path = pathlib.Path(d)
            coopt.write_matrix(path / "o", cost)
            cost = coopt.read_matrix(path / "o")  # what the programs read
            subprocess.run([talquin, "a", "m", "o"], cwd=d, check=True, capture_output=True)
            subprocess.run([vornish, "--within", "0.3", "--regrets", "p", "a", "m", "o", "0", "6"],
                           cwd=d, check=True, capture_output=True)
            want = coopt.regrets(cost)
            pairs = (path / "p_0_6").read_text().splitlines()[1:]
            regrets = (path / "p_0_6.regrets").read_text().splitlines()[1:]
            listed = coopt.optimal_pairs(cost, within=0.3)
            for i in range(7):
                columns = [int(x) for x in pairs[i].split()]
                self.assertEqual(columns, listed[i].tolist())
                self.assertEqual([float(x) for x in regrets[i].split()], [want[i, j] for j in columns])

    def test_alternatives_belong_to_the_exactly_optimal_alignment(self):
        # The fast solve leaves (0, 1, 2) a hair above the least cost of
        # (1, 0, 2): the tolerances are those of the exact optimum, 1e-20 each.
        cost = [[0.2, 0.1, 0.3], [0.1, 0.1, 1e-20], [0.3, 0.1, 0.1]]
        least, second, tolerances, alignment = coopt.alternatives(cost)
        self.assertEqual((least, second), (0.3, 0.3))
        self.assertEqual(tolerances.tolist(), [1e-20] * 3)
        self.assertEqual(alignment.tolist(), [1, 0, 2])

    def test_bad_limits(self):
        for within, error in [(-1, ValueError), (np.nan, ValueError), (np.inf, ValueError),
                              (10**400, ValueError), (-10**400, ValueError),
                              ("0.1", TypeError), (True, TypeError)]:
            with self.subTest(within=within):
                with self.assertRaisesRegex(error, "^within must be a number"):
                    coopt.optimal_pairs([[1, 2], [3, 4]], within=within)
        # The k best take the same limits (None is no limit).
        for within in (10**400, -10**400, np.inf, -1):
            with self.subTest(best_within=within):
                with self.assertRaisesRegex(ValueError, "^within must be a number from 0 to 1e300"):
                    coopt.best_assignments([[1, 2], [3, 4]], 5, within=within)
        self.assertEqual(coopt.best_assignments([[1, 2], [3, 4]], 5, within=None)[0].tolist(),
                         [5.0, 5.0])


def stub_functions():
    import ast
    tree = ast.parse((SOURCE_DIR / "python" / "coopt.pyi").read_text())
    return {f.name: f for f in tree.body if isinstance(f, ast.FunctionDef)}


def parameters(function):
    """(name, positional or keyword-only, default) of each parameter of a
    function parsed by ast."""
    import ast
    a = function.args
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + a.defaults
    listed = [(arg.arg, "positional", d) for arg, d in zip(positional, defaults)]
    listed += [(arg.arg, "keyword", d) for arg, d in zip(a.kwonlyargs, a.kw_defaults)]
    return [(name, kind, None if d is None else ast.literal_eval(d)) for name, kind, d in listed]


def hints(function):
    import ast
    a = function.args
    return [ast.unparse(arg.annotation) for arg in a.posonlyargs + a.args + a.kwonlyargs] + [
        ast.unparse(function.returns)]


class SignaturesTest(unittest.TestCase):
    """The signatures are written three times: the bindings, the
    docstrings' first lines and coopt.pyi. They must say the same."""

    def bound(self, function):
        import ast
        import inspect
        try:  # a function of the C API itself: its text signature
            line = str(inspect.signature(function))
        except ValueError:
            # pybind11's own signature is in the TypeError for an unknown
            # keyword: "1. (cost: object, alignment: object = None, ...) -> list".
            with self.assertRaises(TypeError) as raised:
                function(_no_such_argument_=None)
            line = re.search(r"1\. (\(.*\)) -> ", str(raised.exception)).group(1)
        untyped = re.sub(r": [^,=)]+", "", line)
        return ast.parse("def f" + untyped + ": ...").body[0]

    def documented(self, function):
        import ast
        return ast.parse("def " + function.__doc__.split("\n", 1)[0] + ": ...").body[0]

    def test_bindings_docstrings_and_stub_agree(self):
        stub = stub_functions()
        public = {name for name in dir(coopt)
                  if not name.startswith("_") and callable(getattr(coopt, name))}
        self.assertEqual(set(stub), public)
        for name, declared in stub.items():
            with self.subTest(function=name):
                function = getattr(coopt, name)
                self.assertEqual(parameters(self.bound(function)), parameters(declared))
                documented = self.documented(function)
                self.assertEqual(documented.name, name)
                self.assertEqual(parameters(documented), parameters(declared))
                # The docstrings write NumPy's dtypes bare (int64, not np.int64).
                self.assertEqual([h.replace("np.", "") for h in hints(declared)], hints(documented))

    def test_one_grammar_for_a_solution_and_rows(self):
        # cost, then alignment and reduced, then rows, then keyword options;
        # without a solution the fastest exact solve, with the same results.
        cost = random_costs("ties", (6, 8), 5)
        alignment, reduced = coopt.solve(cost)
        fast = coopt.solve(cost, fast=True)
        rows = range(2, 5)
        self.assertEqual(
            [p.tolist() for p in coopt.optimal_pairs(cost, alignment, reduced, rows)],
            [p.tolist() for p in coopt.optimal_pairs(cost, rows=rows)])
        np.testing.assert_array_equal(coopt.regrets(cost, alignment, reduced),
                                      coopt.regrets(cost, alignment=alignment, reduced=reduced))
        np.testing.assert_array_equal(coopt.regrets(cost, alignment, reduced, rows),
                                      coopt.regrets(cost, *fast, rows=rows))
        np.testing.assert_array_equal(coopt.regrets(cost, None, None, rows), coopt.regrets(cost)[2:5])
        self.assertEqual(repr(coopt.alternatives(cost, alignment, reduced)),
                         repr(coopt.alternatives(cost, *fast)))
        self.assertEqual(repr(coopt.alternatives(cost)), repr(coopt.alternatives(cost, *fast)))
        for function in [coopt.optimal_pairs, coopt.regrets, coopt.alternatives]:
            with self.subTest(function=function.__name__):
                with self.assertRaisesRegex(ValueError, "^alignment and reduced go together"):
                    function(cost, alignment)


class ReadmeTest(unittest.TestCase):
    def test_the_from_python_example_prints_what_the_readme_shows(self):
        readme = (SOURCE_DIR / "README.md").read_text()
        section = re.search(r"^## From Python\n(.*?)(?=^## )", readme, re.S | re.M).group(1)
        code = re.search(r"^```python\n(.*?)^```\n", section, re.S | re.M).group(1)
        shown = re.search(r"^```text\n(.*?)^```\n", section, re.S | re.M).group(1)
        self.assertEqual(len(code.strip().split("\n")), 5)
        printed = io.StringIO()
        cwd = os.getcwd()
        os.chdir(SOURCE_DIR)
        try:
            with contextlib.redirect_stdout(printed):
                exec(compile(code, "README.md", "exec"), {})
        finally:
            os.chdir(cwd)
        self.assertEqual(printed.getvalue(), shown)

    def test_the_tracking_example_runs(self):
        readme = (SOURCE_DIR / "README.md").read_text()
        section = re.search(r"^## From Python\n(.*?)(?=^## )", readme, re.S | re.M).group(1)
        blocks = re.findall(r"^```python\n(.*?)^```\n", section, re.S | re.M)
        tracking = [b for b in blocks if "linear_sum_assignment_batch" in b]
        self.assertEqual(len(tracking), 1)
        exec(compile(tracking[0], "README.md", "exec"), {})

    def test_the_docstring_examples(self):
        import doctest
        finder = doctest.DocTestFinder()
        runner = doctest.DocTestRunner()
        examples = 0
        for function in [coopt.solve, coopt.optimal_pairs, coopt.best_assignments, coopt.regrets,
                         coopt.alternatives, coopt.linear_sum_assignment_batch]:
            for test in finder.find(function, function.__name__, globs={"coopt": coopt}):
                examples += len(test.examples)
                runner.run(test)
        self.assertGreater(examples, 0)
        self.assertEqual(runner.summarize(verbose=False).failed, 0)


if __name__ == "__main__":
    unittest.main()
