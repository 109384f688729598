"""coopt.linear_sum_assignment as a drop-in for scipy.optimize's function of
that name: scipy's own test cases (ported by hand), agreement with scipy on
every kind and shape, forbidden pairs at every arithmetic, our errors.

Where the optimal assignment is unique, col_ind must be scipy's; where
several reach the optimum, small matrices (up to 16 rows or columns) get
scipy's choice among them, larger ones any optimal one. scipy's own test
file runs unchanged in test_scipy_suite.py; the batch call is checked
against the single one here.
"""

import fractions
import itertools
import signal
import subprocess
import sys
import threading
import time
import unittest

import numpy as np

import coopt
from cost_kinds import random_costs

try:
    from scipy.optimize import linear_sum_assignment as scipy_lsa
except ImportError:  # Debian: python3-scipy
    scipy_lsa = None

lsa = coopt.linear_sum_assignment


def exact_total(cost, rows, columns):
    """The exact total of the decimals the costs print as (inf stays inf)."""
    values = [cost[i, j] for i, j in zip(rows.tolist(), columns.tolist())]
    if any(np.isinf(values)):
        return float("inf")
    return sum(fractions.Fraction(repr(float(v))) for v in values)


def unique_optimum(cost, maximize):
    """Whether exactly one assignment reaches the optimum (finite costs)."""
    oriented = -cost if maximize else cost
    if oriented.shape[0] > oriented.shape[1]:
        oriented = oriented.T
    pairs = coopt.optimal_pairs(oriented)
    return all(len(p) == 1 for p in pairs)


def with_forbidden(cost, rng, share, maximize=False):
    cost = cost.copy()
    cost[rng.random(cost.shape) < share] = -np.inf if maximize else np.inf
    return cost


class ScipyCasesTest(unittest.TestCase):
    """scipy's tests of linear_sum_assignment, case by case."""

    # (cost matrix, the costs of the optimal pairs row by row)
    SMALL = [
        ([[400, 150, 400], [400, 450, 600], [300, 225, 300]], [150, 400, 300]),
        ([[400, 150, 400, 1], [400, 450, 600, 2], [300, 225, 300, 3]], [150, 2, 300]),
        ([[10, 10, 8], [9, 8, 1], [9, 7, 4]], [10, 1, 7]),
        ([[10, 10, 8, 11], [9, 8, 1, 1], [9, 7, 4, 10]], [10, 1, 4]),
        ([[10, np.inf, np.inf], [np.inf, np.inf, 1], [np.inf, 7, np.inf]], [10, 1, 7]),
    ]

    def test_small_inputs_minimized_and_maximized_both_ways_round(self):
        for (matrix, expected), sign in itertools.product(self.SMALL, [1, -1]):
            with self.subTest(matrix=matrix, sign=sign):
                cost = sign * np.array(matrix, dtype=float)
                wanted = sign * np.array(expected, dtype=float)
                rows, columns = lsa(cost, maximize=sign == -1)
                np.testing.assert_array_equal(rows, np.sort(rows))
                np.testing.assert_array_equal(cost[rows, columns], wanted)
                rows, columns = lsa(cost.T, maximize=sign == -1)
                np.testing.assert_array_equal(rows, np.sort(rows))
                np.testing.assert_array_equal(np.sort(cost.T[rows, columns]), np.sort(wanted))

    def test_input_forms(self):
        c = [[1, 2, 3], [4, 5, 6]]
        expected = lsa(np.asarray(c))
        for form in [c, np.asmatrix(c), np.array(c, dtype=np.int32), np.array(c, dtype=np.uint8),
                     np.array(c, dtype=np.float32), np.asfortranarray(c)]:
            with self.subTest(type=type(form).__name__):
                got = lsa(form)
                for ours, theirs in zip(got, expected):
                    np.testing.assert_array_equal(ours, theirs)
                    self.assertEqual(ours.dtype, np.int64)
        identity = np.identity(3)
        bools = lsa(identity.astype(np.bool_))
        floats = lsa(identity)
        for ours, theirs in zip(bools, floats):
            np.testing.assert_array_equal(ours, theirs)

    def test_refusals(self):
        columns_inf = np.identity(3)
        columns_inf[:, 0] = np.inf
        cases = [
            ([1, 2, 3], ValueError, "expected a matrix \\(2-D array\\), got a 1 array"),
            (3.0, ValueError, "expected a matrix \\(2-D array\\), got a 0 array"),
            (np.zeros((2, 2, 2)), ValueError, "expected a matrix \\(2-D array\\), got a 3 array"),
            (np.identity(3).astype(str), TypeError, "Cannot cast array data"),
            (np.identity(2) + 1j, TypeError, "Cannot cast array data"),
            (np.diag([np.nan, 1, 1]), ValueError, "matrix contains invalid numeric entries"),
            (np.diag([1, -np.inf, 1]), ValueError, "matrix contains invalid numeric entries"),
            (columns_inf, ValueError, "cost matrix is infeasible"),
        ]
        for cost, error, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(error, message):
                    lsa(cost)

    def test_constant_cost_matrix(self):
        # Every assignment is optimal: small matrices get scipy's choice, the
        # identity; larger ones an optimal one.
        for shape, value in itertools.product([(8, 8), (16, 16), (3, 11), (11, 3), (40, 40)],
                                              [1.0, 0.5, -7.0, 1e12]):
            with self.subTest(shape=shape, value=value):
                n = min(shape)
                rows, columns = lsa(np.full(shape, value))
                np.testing.assert_array_equal(np.sort(rows), rows)
                if n <= 16:
                    np.testing.assert_array_equal(rows, np.arange(n))
                    np.testing.assert_array_equal(columns, np.arange(n))
                else:
                    self.assertEqual(len(set(columns.tolist())), n)

    def test_conversion_is_scipys(self):
        # What np.asarray(..., dtype=float) converts is converted: numeric
        # strings, ints of any size; what it refuses, refused alike.
        solved = [
            ([["1", "2"], ["3", "0.5"]], [0, 1]),
            ([[10**70, 1], [1, 10**70]], [1, 0]),
            ([[2**64, 1], [3, 2**65]], [1, 0]),
            ([[True, False], [False, True]], [1, 0]),
            ([[np.float32(2), 1], [1, np.int8(3)]], [1, 0]),
        ]
        for cost, wanted in solved:
            with self.subTest(cost=cost):
                self.assertEqual(lsa(cost)[1].tolist(), wanted)
                if scipy_lsa is not None:
                    self.assertEqual(scipy_lsa(cost)[1].tolist(), wanted)
        refused = [
            ([[None, 1], [1, 2]], ValueError, "matrix contains invalid numeric entries"),
            ([["a", "1"], ["1", "2"]], ValueError, "could not convert string to float"),
            (np.array([["1", "2"], ["3", "4"]]), TypeError, "Cannot cast array data"),
            ([[1, 2], [3]], ValueError, ""),
        ]
        for cost, error, message in refused:
            with self.subTest(cost=cost):
                with self.assertRaisesRegex(error, message):
                    lsa(cost)
                if scipy_lsa is not None:
                    with self.assertRaises(error):
                        scipy_lsa(cost)

    def test_costs_of_any_magnitude(self):
        # Finite costs beyond +-1e300 up to the largest doubles are solved,
        # as scipy solves them; a power of two changes no choice.
        big = np.finfo(float).max
        cases = [
            ([[1e308, 1], [1, 1e308]], False, [1, 0]),
            ([[1e308, 1], [1, 1e308]], True, [0, 1]),
            ([[big, -big], [-big, big]], False, [1, 0]),
            ([[big, np.inf, 1.0], [2.0, 1e305, np.inf]], False, [2, 0]),
            ([[-big, 1.0], [np.inf, 3e301]], False, [0, 1]),
        ]
        for cost, maximize, wanted in cases:
            with self.subTest(cost=cost, maximize=maximize):
                cost = np.array(cost)
                rows, columns = lsa(cost, maximize)
                self.assertEqual(columns.tolist(), wanted)
                self.assertEqual(lsa(np.ldexp(cost, -60), maximize)[1].tolist(), wanted)
                self.assertEqual(lsa(cost.T, maximize)[0].tolist(), sorted(wanted))

    def test_empty_shapes(self):
        for shape in [(0, 0), (2, 0), (0, 3)]:
            with self.subTest(shape=shape):
                rows, columns = lsa(np.empty(shape))
                self.assertEqual((rows.shape, columns.shape), ((0,), (0,)))
                self.assertEqual((rows.dtype, columns.dtype), (np.int64, np.int64))

    @unittest.skipIf(scipy_lsa is None, "scipy is not installed")
    def test_many_sparse_inputs_against_scipy(self):
        # scipy checks its two methods against each other on 100 matrices
        # of 100 x 100, 6 % finite integers 1-99 and inf elsewhere; about a
        # third of them infeasible.
        rng = np.random.default_rng(1234)
        infeasible = 0
        for _ in range(100):
            cost = np.full((100, 100), np.inf)
            finite = rng.random((100, 100)) < 0.06
            cost[finite] = rng.integers(1, 100, finite.sum())
            try:
                r, c = scipy_lsa(cost)
                theirs = cost[r, c].sum()
            except ValueError:
                theirs = None
            try:
                rows, columns = lsa(cost)
                ours = cost[rows, columns].sum()
            except ValueError as error:
                self.assertEqual(str(error), "cost matrix is infeasible")
                ours = None
            self.assertEqual(ours, theirs)
            infeasible += ours is None
        self.assertTrue(10 < infeasible < 90, infeasible)


@unittest.skipIf(scipy_lsa is None, "scipy is not installed")
class AgreementTest(unittest.TestCase):
    KINDS = ["integers 0-99", "integers 0-99999", "negative integers", "ties", "decimals",
             "reals", "large integers"]
    SHAPES = [(1, 1), (1, 5), (5, 1), (4, 4), (3, 7), (7, 3), (30, 30), (20, 60), (60, 20),
              (120, 120)]

    def check_against_scipy(self, cost, maximize):
        rows, columns = lsa(cost, maximize=maximize)
        r, c = scipy_lsa(cost, maximize=maximize)
        np.testing.assert_array_equal(rows, r)
        self.assertEqual(len(set(columns.tolist())), len(columns))
        ours = exact_total(cost, rows, columns)
        theirs = exact_total(cost, r, c)
        return rows, columns, c, ours, theirs

    def test_same_optimum_and_same_columns_where_unique(self):
        rng = np.random.default_rng(26)
        unique = 0
        for kind, shape, maximize in itertools.product(self.KINDS, self.SHAPES, [False, True]):
            cost = random_costs(kind, shape, rng)
            with self.subTest(kind=kind, shape=shape, maximize=maximize):
                rows, columns, theirs_columns, ours, theirs = self.check_against_scipy(
                    cost, maximize)
                if kind == "reals":
                    self.assertAlmostEqual(float(ours), float(theirs), delta=1e-9 * shape[0])
                else:
                    self.assertEqual(ours, theirs)  # exact
                if unique_optimum(cost, maximize):
                    unique += 1
                    np.testing.assert_array_equal(columns, theirs_columns)
        self.assertGreater(unique, 50)

    def test_forbidden_pairs_at_every_arithmetic(self):
        # Integers (in doubles), large integers (M beyond doubles' exact
        # range: 64-bit integers), decimals (scaled), reals (doubles).
        rng = np.random.default_rng(27)
        outcomes = set()
        for kind, shape, share, maximize in itertools.product(
                ["integers 0-99", "large integers", "decimals", "reals"],
                [(6, 6), (5, 9), (9, 5), (40, 40), (30, 70)], [0.2, 0.5, 0.8], [False, True]):
            cost = with_forbidden(random_costs(kind, shape, rng), rng, share, maximize)
            with self.subTest(kind=kind, shape=shape, share=share, maximize=maximize):
                try:
                    r, c = scipy_lsa(cost, maximize=maximize)
                except ValueError as error:
                    with self.assertRaisesRegex(ValueError, "^" + str(error) + "$"):
                        lsa(cost, maximize=maximize)
                    outcomes.add("infeasible")
                    continue
                rows, columns = lsa(cost, maximize=maximize)
                np.testing.assert_array_equal(rows, r)
                self.assertTrue(np.isfinite(cost[rows, columns]).all())
                ours, theirs = exact_total(cost, rows, columns), exact_total(cost, r, c)
                if kind == "reals":
                    self.assertAlmostEqual(float(ours), float(theirs), delta=1e-9 * shape[0])
                else:
                    self.assertEqual(ours, theirs)
                outcomes.add("feasible")
        self.assertEqual(outcomes, {"feasible", "infeasible"})

    def test_costs_near_the_largest_with_forbidden_pairs(self):
        # M would pass 1e300: the costs are scaled down by a power of two.
        cost = np.array([[1e300, np.inf, 2e299], [np.inf, -1e300, 5e299], [3e299, 1e299, np.inf]])
        rows, columns = lsa(cost)
        r, c = scipy_lsa(cost)
        np.testing.assert_array_equal(columns, c)


class ErrorsTest(unittest.TestCase):
    def test_what_is_refused_and_what_is_forbidden(self):
        ok = [[4.0, 1, 3], [2, 0, 5], [3, 2, 2]]

        def with_value(value, at=(2, 1)):
            cost = np.array(ok)
            cost[at] = value
            return cost

        invalid = "matrix contains invalid numeric entries"
        refused = [
            (with_value(np.nan), False, invalid),
            (with_value(np.nan), True, invalid),
            (with_value(-np.inf), False, invalid),
            (with_value(np.inf), True, invalid),
            (np.full((2, 3), np.inf), False, "cost matrix is infeasible"),
            (np.full((3, 2), -np.inf), True, "cost matrix is infeasible"),
            (with_value(np.inf, (0, slice(None))), False, "cost matrix is infeasible"),
            # Two rows that can only take column 0, in a tall matrix.
            (np.array([[1, np.inf], [2, np.inf], [np.inf, np.inf]]), False,
             "cost matrix is infeasible"),
            (with_value(2e300) + [[0, 0, 0], [0, 0, 0], [np.inf] * 3], False,
             "cost matrix is infeasible"),
        ]
        for cost, maximize, message in refused:
            with self.subTest(message, maximize=maximize, cost=cost):
                with self.assertRaisesRegex(ValueError, "^" + message):
                    lsa(cost, maximize=maximize)
                with self.assertRaisesRegex(ValueError, "^" + message):
                    lsa(np.asarray(cost).T, maximize=maximize)

        # The worst value of the direction forbids: +inf minimising, -inf
        # maximising.
        forced = np.array([[np.inf, 5.0], [5.0, 1.0]])
        self.assertEqual(lsa(forced)[1].tolist(), [1, 0])
        self.assertEqual(lsa(-forced, maximize=True)[1].tolist(), [1, 0])
        # maximize by truth value, as scipy reads it.
        for flag, expected in [(0, [1, 0]), ("", [1, 0]), ("yes", [0, 1]), (np.True_, [0, 1])]:
            with self.subTest(maximize=flag):
                self.assertEqual(lsa([[3, 1], [1, 3]], maximize=flag)[1].tolist(), expected)
                self.assertEqual(lsa([[3, 1], [1, 3]], flag)[1].tolist(), expected)
        self.assertEqual(lsa(cost_matrix=[[3, 1], [1, 3]])[1].tolist(), [1, 0])

    def test_inputs_are_never_modified(self):
        base = np.array([[4.0, np.inf, 3], [2, 0, 5], [3, 2, 2], [1, 1, 1]])
        read_only = base.copy()
        read_only.flags.writeable = False
        for cost in [base.copy(), np.asfortranarray(base), read_only,
                     np.repeat(base, 2, axis=1)[:, ::2]]:
            saved = cost.copy()
            for maximize in [False, True]:
                try:
                    lsa(cost, maximize)
                except ValueError:
                    pass
            np.testing.assert_array_equal(cost, saved)

    def test_docstring_examples(self):
        import doctest
        finder = doctest.DocTestFinder()
        runner = doctest.DocTestRunner()
        tests = finder.find(lsa, "linear_sum_assignment", globs={"coopt": coopt})
        self.assertGreater(sum(len(t.examples) for t in tests), 0)
        for test in tests:
            runner.run(test)
        self.assertEqual(runner.summarize(verbose=False).failed, 0)

    def test_other_threads_run_during_a_solve(self):
        # Reals 2000 x 2000: a tenth of a second or more.
        cost = np.random.default_rng(3).random((2000, 2000))
        result = {}
        worker = threading.Thread(target=lambda: result.update(answer=lsa(cost)))
        worker.start()
        turns = 0
        while worker.is_alive():
            turns += 1
            time.sleep(0.001)
        worker.join()
        self.assertGreaterEqual(turns, 3)
        np.testing.assert_array_equal(result["answer"][1], lsa(cost)[1])


class BatchTest(unittest.TestCase):
    """linear_sum_assignment_batch: each result exactly the single call's,
    on any number of threads; refusals name the matrix, nothing partial."""

    def assert_same_as_single_calls(self, matrices, maximize, found):
        self.assertEqual(len(found), len(matrices))
        for k, (cost, (rows, columns)) in enumerate(zip(matrices, found)):
            r, c = lsa(cost, maximize)
            np.testing.assert_array_equal(rows, r, err_msg=f"matrix {k}")
            np.testing.assert_array_equal(columns, c, err_msg=f"matrix {k}")
            self.assertEqual((rows.dtype, columns.dtype), (np.int64, np.int64))

    def test_three_dimensional_and_ragged_batches_equal_the_single_calls(self):
        rng = np.random.default_rng(31)
        kinds = ["integers 0-99", "ties", "decimals", "reals", "negative reals", "large integers"]
        stacked = np.stack([random_costs(kinds[k % len(kinds)], (12, 12), rng) for k in range(300)])
        stacked[::7] = 1.0  # constant: ties throughout
        ragged = []
        for k in range(400):
            shape = tuple(rng.integers(1, 45, 2))
            cost = random_costs(kinds[k % len(kinds)], shape, rng)
            if k % 3 == 0:
                cost = with_forbidden(cost, rng, 0.2)
            ragged.append(cost)
        # A feasible matrix of each kind keeps the ragged batch solvable.
        ragged = [c for c in ragged if self.feasible(c)]
        for maximize, threads in itertools.product([False, True], [None, 1, 2, 5]):
            with self.subTest(maximize=maximize, threads=threads):
                self.assert_same_as_single_calls(
                    list(stacked), maximize,
                    coopt.linear_sum_assignment_batch(stacked, maximize, threads=threads))
                matrices = ragged if not maximize else [-c for c in ragged]
                self.assert_same_as_single_calls(
                    matrices, maximize,
                    coopt.linear_sum_assignment_batch(matrices, maximize, threads=threads))

    @staticmethod
    def feasible(cost):
        try:
            lsa(cost)
            return True
        except ValueError:
            return False

    def test_forms_of_a_batch(self):
        frames = [[[4, 1], [2, 0]], [[1, 9, 9], [9, 1, 9]], np.ones((3, 2), dtype=np.int32)]
        wanted = [lsa(f) for f in frames]
        for form in [frames, tuple(frames), iter(frames), (f for f in frames)]:
            with self.subTest(form=type(form).__name__):
                for (rows, columns), (r, c) in zip(coopt.linear_sum_assignment_batch(form), wanted):
                    np.testing.assert_array_equal(rows, r)
                    np.testing.assert_array_equal(columns, c)
        self.assertEqual(coopt.linear_sum_assignment_batch([]), [])
        self.assertEqual(coopt.linear_sum_assignment_batch(np.zeros((0, 3, 3))), [])
        empty = coopt.linear_sum_assignment_batch(np.zeros((2, 0, 3)))
        self.assertEqual([(r.tolist(), c.tolist()) for r, c in empty], [([], [])] * 2)
        # A list of lists of lists is a 3-D array-like, member by member.
        self.assertEqual(coopt.linear_sum_assignment_batch([[[3, 1], [1, 3]]])[0][1].tolist(), [1, 0])

    def test_results_share_no_element_and_outlive_the_batch(self):
        # The result arrays view one block: writing to one must leave every
        # other as it was, and dropping the list must keep the block alive
        # for the arrays still held.
        rng = np.random.default_rng(37)
        matrices = [rng.random(tuple(rng.integers(1, 7, 2))) for _ in range(50)]
        for batch in [matrices, np.stack([m[:1, :1] for m in matrices])]:
            found = coopt.linear_sum_assignment_batch(batch)
            for k, (rows, columns) in enumerate(found):
                rows[:] = -1 - k
                columns[:] = -2 - k
            for k, (rows, columns) in enumerate(found):
                self.assertTrue((rows == -1 - k).all() and (columns == -2 - k).all(), f"matrix {k}")
            kept = found[17]
            del found
            np.full(1 << 16, 7)  # would land on a freed block
            self.assertTrue((kept[0] == -18).all() and (kept[1] == -19).all())

    def test_refusals_name_the_matrix(self):
        good = np.arange(9.0).reshape(3, 3)
        nan = good.copy()
        nan[1, 1] = np.nan
        infeasible = np.full((2, 2), np.inf)
        cases = [
            ([good, nan], ValueError, "^costs\\[1\\]: matrix contains invalid numeric entries$"),
            ([good, good, infeasible, nan], ValueError, "^costs\\[2\\]: cost matrix is infeasible$"),
            ([good, [1, 2, 3]], ValueError,
             "^costs\\[1\\]: expected a matrix \\(2-D array\\), got a 1 array$"),
            ([good, np.identity(2).astype(str)], TypeError, "^costs\\[1\\]: Cannot cast array data"),
            ([[["a"]]], ValueError, "^costs\\[0\\]: could not convert string to float"),
            (np.stack([good, nan]), ValueError, "^costs\\[1\\]: matrix contains invalid"),
            (good, ValueError, "^expected a batch of matrices \\(3-D array or sequence of 2-D arrays\\), "
                               "got a 2 array$"),
            (np.zeros((2, 2, 2, 2)), ValueError, "got a 4 array$"),
            (3, TypeError, "^costs must be a 3-D array or a sequence of 2-D arrays, not int$"),
            ("abc", TypeError, "not str$"),
        ]
        for costs, error, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(error, message):
                    coopt.linear_sum_assignment_batch(costs)
        for threads, error in [(0, ValueError), (True, TypeError), (1.5, TypeError)]:
            with self.assertRaises(error):
                coopt.linear_sum_assignment_batch([good], threads=threads)

    def test_long_batches_of_small_matrices(self):
        # Solved on several threads while the results are made: the same
        # on every thread count, and the first refused matrix named even
        # when a later one is refused too.
        rng = np.random.default_rng(131)
        stacked = rng.integers(0, 3, (6000, 9, 9)).astype(float)
        stacked[1::5] = rng.random((1200, 9, 9))
        stacked[2::11, 0, 1:] = np.inf  # row 0 held to column 0
        wanted = [lsa(c) for c in stacked]
        bad = stacked.copy()
        bad[4321] = np.inf
        bad[5000, 1, 1] = np.nan
        for threads in [1, 2, 7]:
            with self.subTest(threads=threads):
                found = coopt.linear_sum_assignment_batch(stacked, threads=threads)
                for k, ((rows, columns), (r, c)) in enumerate(zip(found, wanted)):
                    np.testing.assert_array_equal(columns, c, err_msg=f"matrix {k}")
                    np.testing.assert_array_equal(rows, r, err_msg=f"matrix {k}")
                with self.assertRaisesRegex(ValueError, "^costs\\[4321\\]: cost matrix is infeasible$"):
                    coopt.linear_sum_assignment_batch(bad, threads=threads)

    def test_ctrl_c_stops_a_long_batch(self):
        # One matrix many times over: a batch that runs for tens of seconds
        # whatever the solve's speed, in little memory; large matrices
        # (solved whole on a worker) and small ones (made into results as
        # they are solved).
        for side, count in [(600, 40000), (60, 400000)]:
            with self.subTest(side=side):
                self.assert_interrupted(side, count)

    def assert_interrupted(self, side, count):
        child = subprocess.Popen(
            [sys.executable, "-c", """if True:
                import time
                import numpy as np
                import coopt
                costs = [np.random.default_rng(1).random((%d, %d))] * %d
                print("solving", flush=True)
                try:
                    coopt.linear_sum_assignment_batch(costs, threads=2)
                    print("finished", flush=True)
                except KeyboardInterrupt:
                    print("interrupted", time.monotonic(), flush=True)
                print(coopt.linear_sum_assignment_batch([[[2, 1], [1, 2]]])[0][1].tolist(), flush=True)
            """ % (side, side, count)],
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
        self.assertLess(float(lines[0].split()[1]) - sent, 3.0)
        self.assertEqual(lines[1], "[1, 0]")


if __name__ == "__main__":
    unittest.main()
