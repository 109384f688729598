"""coopt.linear_sum_assignment as a drop-in for scipy.optimize's function of
that name: scipy's own test cases (ported by hand), agreement with scipy on
every kind and shape, forbidden pairs at every arithmetic, our errors.

Where the optimal assignment is unique, col_ind must be scipy's; where
several reach the optimum, any of them is right (scipy's
test_constant_cost_matrix asks for the identity among n! optimal ones;
here it asks for an optimal one).
"""

import fractions
import itertools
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
        # scipy answers the identity; every permutation is optimal here.
        n = 8
        rows, columns = lsa(np.ones((n, n)))
        np.testing.assert_array_equal(rows, np.arange(n))
        np.testing.assert_array_equal(np.sort(columns), np.arange(n))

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
            (with_value(2e300), False,
             "cost matrix holds a cost beyond \\+-1e300, too large to solve safely"),
            (with_value(-1.5e300), True, "cost matrix holds a cost beyond"),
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


if __name__ == "__main__":
    unittest.main()
