// The module's docstrings, apart from the bindings (coopt_module.cpp).
#ifndef COOPT_PYTHON_DOCSTRINGS_H
#define COOPT_PYTHON_DOCSTRINGS_H

namespace coopt_python {

// The docstrings give the signature first (with type hints, as coopt.pyi
// does), then numpydoc sections.
constexpr const char* MODULE_DOC = R"(Optimal assignments of dense cost matrices.

The engine of the talquin and vornish programs, in process: one optimal
assignment of a cost matrix by the Munkres method, with the reduced costs
that prove it optimal, and every column that each row receives in some
optimal assignment. Results are bit for bit those of the programs.

Functions
---------
solve, optimal_pairs, best_assignments
regrets, alternatives (how much more each alternative pairing costs)
linear_sum_assignment (scipy's call and results: assignment only)
linear_sum_assignment_batch (the same over many matrices at once)
read_matrix, write_matrix, read_alignment, write_alignment,
read_pairs, write_pairs

A cost matrix has at least one row, at least as many columns as rows, and
finite costs within +-LARGEST_COST (1e300). optimal_pairs, regrets and
alternatives take their arguments in one order: cost, then alignment and
reduced (a solution of cost, both or neither; without them cost is solved
once, exactly, by the engine that decides the answer), then rows, then
keyword options.

Small work runs on the calling thread and starts no thread; long work runs
without the GIL, and Ctrl-C stops it within a second (KeyboardInterrupt).
)";

// The pointer itself is const, which gives it internal linkage, so several translation units can
// include this header without clashing. In the example a 2 x 2 matrix has just 2 assignments, so k
// = 5 returns r = 2: 2 + 3 = 5 for columns [1, 0], then 1 + 5 = 6 for [0, 1]. With within = 1 both
// stay, because 6 meets the limit 5 + 1; with 0.5 the second drops out.
constexpr const char* BEST_ASSIGNMENTS_DOC = R"(best_assignments(cost: ArrayLike, k: int, *, within: float | None = None) -> tuple[NDArray[float64], NDArray[int64]]

The k cheapest assignments of cost, in ascending cost, with exact totals.

Costs are taken exactly, as vornish takes them: a cost whose shortest
round-trip decimal has at most 15 significant digits is that decimal
(0.1 + 0.2 == 0.3), any other its binary value; totals are summed and
compared in exact integers. Two assignments differ when some row gets
another column. Assignments of equal cost come in an order fixed by the
matrix (the same matrix always gives the same list), not sorted by
alignment.

Parameters
----------
cost : array_like, shape (n, m)
    The cost matrix, n <= m, every cost finite and within +-1e300. It is
    read as float64 and never modified.
k : int
    How many assignments at most (>= 0); fewer come back when fewer
    exist, none for k = 0.
within : float, optional
    Keep only the assignments costing at most the least cost + within
    (from 0 to 1e300, taken exactly as a cost is); ties at that limit are kept.
    k still caps the count.

Returns
-------
costs : ndarray of float64, shape (r,)
    The total of each assignment, ascending: the double nearest the
    exact total. For integer costs it equals
    cost[np.arange(n), alignments[i]].sum(); for other costs that float
    sum may differ from it by its own rounding.
alignments : ndarray of int64, shape (r, n)
    One alignment per row of the result: the column of each matrix row.

Raises
------
TypeError
    k not an int, or within not a number.
ValueError
    k negative, within negative or NaN; more rows than columns, an empty
    shape, a NaN, an infinite cost or a cost beyond +-1e300.
KeyboardInterrupt
    Ctrl-C during the search.

Examples
--------
>>> costs, alignments = coopt.best_assignments([[1, 2], [3, 5]], 5)
>>> costs
array([5., 6.])
>>> alignments
array([[1, 0],
       [0, 1]])
)";

// Each reduced cost is the cost less one value for its row and one for its column. On a square
// matrix every full assignment therefore costs the same constant plus the reduced costs it
// touches; none is negative and the chosen cells hold 0, so nothing can be cheaper. In the example
// [1, 0, 2] costs 1 + 2 + 2 = 5 and the next best total is 6, from 4 + 0 + 2 for instance, so the
// optimum is unique.
constexpr const char* SOLVE_DOC = R"(solve(cost: ArrayLike, *, fast: bool = False, threads: int | None = None) -> tuple[NDArray[int64], NDArray[float64]]

Solve the linear sum assignment problem by the Munkres method (or, with
fast=True, by shortest augmenting paths).

Parameters
----------
cost : array_like, shape (n, m)
    The cost matrix, n <= m, every cost finite and within +-1e300. It is
    read as float64 and never modified.
fast : bool, optional
    Solve as talquin --fast does: the same optimal cost and the same
    optimal_pairs, much faster on real costs; among ties the alignment
    may differ, and reduced holds the reduced costs of that method's own
    duals instead of the Munkres steps'.
threads : int, optional
    The most threads the Munkres steps may use for their bulk passes (a
    positive integer, NumPy's included; None: every core the process may
    run on). fast=True solves on one. Results never depend on it.

Returns
-------
alignment : ndarray of int64, shape (n,)
    The column assigned to each row; distinct columns.
reduced : ndarray of float64, shape (n, m)
    The reduced costs: no negative entry, 0 on every assigned cell. Equal
    bit for bit to what talquin (or talquin --fast) computes; it writes
    them with 11 decimals.

Raises
------
TypeError
    Values NumPy cannot cast safely to float64 (complex numbers, text,
    bytes, dates, times, records, objects), as scipy's call raises; threads
    not an integer.
ValueError
    More rows than columns, an empty shape, a NaN, an infinite cost or a
    cost beyond +-1e300; threads not positive.
KeyboardInterrupt
    Ctrl-C during the solve.

Examples
--------
>>> alignment, reduced = coopt.solve([[4, 1, 3], [2, 0, 5], [3, 2, 2]])
>>> alignment
array([1, 0, 2])
)";

// alignment and reduced go together, so a caller who wants only some rows passes rows by keyword:
// optimal_pairs(cost, rows=range(0, 1)). In the example both assignments cost 2, so each row can
// receive either column. within widens the test from regret 0 to regret at most within: for [[1,
// 2], [3, 5]] the regrets off the alignment are 1, so 0 lists [1] and [0], while 1 lists both
// columns for both rows.
constexpr const char* OPTIMAL_PAIRS_DOC = R"(optimal_pairs(cost: ArrayLike, alignment: ArrayLike | None = None, reduced: ArrayLike | None = None, rows: range | slice | None = None, *, threads: int | None = None, within: float = 0.0) -> list[NDArray[int64]]

Every column that each row receives in some optimal assignment.

Parameters
----------
cost : array_like, shape (n, m)
    The cost matrix, as for solve.
alignment, reduced : array_like, optional
    What solve returned for cost; both or neither. When not given, cost is
    solved once, exactly, and that solve serves (any optimal solution
    gives the same pairs).
rows : range or slice, optional
    The rows to enumerate, consecutive (step 1); default all. A range must
    lie within the rows unless it is empty.
threads : int, optional
    Checked as for solve; the solve and the enumeration run on one
    thread, so it changes nothing (results never depend on it).
within : float, optional
    List every column whose regret (see regrets) is at most within (from 0 to 1e300,
    taken at its exact value as a cost is: 0.1 is one tenth), as vornish
    --within does; 0, the default, lists the optimal pairs.

Returns
-------
pairs : list of ndarray of int64
    One array per row of rows, its columns in ascending order: exactly the
    sets vornish writes.

Raises
------
TypeError
    As for solve.
ValueError
    A cost matrix solve refuses; alignment and reduced that are not a
    solution of cost, in vornish's order and words (dimensions, number of
    rows, distinct columns, a negative reduced cost or a non-zero aligned
    cell, cost - reduced not a value per row plus a value per column, an
    alignment that is not optimal: neither of exactly the least cost nor
    exactly what solve gives for cost); rows outside the matrix or with a
    step other than 1.
KeyboardInterrupt
    Ctrl-C during the enumeration.

Examples
--------
>>> coopt.optimal_pairs([[1, 1], [1, 1]])
[array([0, 1]), array([0, 1])]
)";

// A regret compares two whole assignments, not two cells of a row. In the example the least total
// is 2 + 3 = 5. Giving row 0 column 0 leaves column 1 to row 1, so the total is 1 + 5 = 6 and the
// regret 1, although that cell is cheaper than the 2 it replaces. A range of rows limits the rows
// returned, not the problem: the other rows still count in each total.
constexpr const char* REGRETS_DOC = R"(regrets(cost: ArrayLike, alignment: ArrayLike | None = None, reduced: ArrayLike | None = None, rows: range | slice | None = None) -> NDArray[float64]

How much more than the least total cost the cheapest assignment that
gives row i column j costs, for every pair of rows.

Parameters
----------
cost : array_like, shape (n, m)
    The cost matrix, as for solve.
alignment, reduced : array_like, optional
    A solution of cost (what solve returned), both or neither; checked as
    optimal_pairs checks it. When not given, cost is solved once, as
    optimal_pairs solves it, and the regrets are written straight into
    the array returned.
rows : range or slice, optional
    The rows, consecutive (step 1); default all.

Returns
-------
regrets : ndarray of float64, shape (len(rows), m)
    Each regret decided exactly in the costs' own values (decimals as
    decimals) and rounded once: 0 on every optimal pair, the same numbers
    vornish --regrets writes as exact decimals.

Notes
-----
The second-best cost and each row's tolerance follow from them: see
alternatives. All rows take about n^3 steps; a range of k rows about k/n
of that.

Examples
--------
>>> coopt.regrets([[1, 2], [3, 5]])
array([[1., 0.],
       [0., 1.]])
)";

// Any other assignment moves at least one row off its aligned column, so the second-best cost is
// the least cost plus the smallest tolerance: here 5 + min(1, 1) = 6. Row 0 is aligned with column
// 1 at cost 2 and has tolerance 1: at 3 the two assignments tie at 6, and above 3 the alignment
// loses. Read the tolerances against the returned alignment, because it may differ from the one
// passed in.
constexpr const char* ALTERNATIVES_DOC = R"(alternatives(cost: ArrayLike, alignment: ArrayLike | None = None, reduced: ArrayLike | None = None) -> tuple[float, float, NDArray[float64], NDArray[int64]]

The least cost, the second-best cost, each row's tolerance and the
alignment the tolerances belong to.

Returns
-------
least_cost : float
    The least total cost.
second_best_cost : float
    The least cost of an assignment other than the alignment: the least
    cost where ties exist, inf when there is no other assignment.
tolerances : ndarray of float64, shape (n,)
    How much the cost of each aligned pair may rise before the alignment
    stops being optimal: the least regret in its row off its column (inf
    for a single column).
alignment : ndarray of int64, shape (n,)
    The exactly optimal alignment the tolerances belong to: the one given,
    or the exact solve's when the given one lies a hair above the least
    cost (as talquin's rounding can leave it beside costs near 1e300) or
    none was given.

Each is exact in the costs' own values, rounded once. alignment and
reduced as for regrets (default: cost solved once).

Examples
--------
>>> coopt.alternatives([[1, 2], [3, 5]])
(5.0, 6.0, array([1., 1.]), array([1, 0]))
)";

// This raw literal holds quotes and parentheses, and it ends at the first closing parenthesis
// directly followed by a double quote, so an edit must not bring those two together. The header
// gives rows before columns: "2 3" announces six values, while "3 2" is refused.
constexpr const char* READ_MATRIX_DOC = R"(read_matrix(path: str | os.PathLike[str]) -> NDArray[float64]

Read a paired cost matrix file ("rows columns", then the values).

Raises OSError with the programs' message ("Error reading <path>",
"<path> has more rows than columns", ...) when the file is refused.
)";

// Eleven decimals are fewer than a double can need, so a matrix written and read back is not in
// general the same bit for bit: 1/3 becomes 0.33333333333, and a magnitude below 5e-12 is written
// as zero. A value such as 0.25 survives.
constexpr const char* WRITE_MATRIX_DOC = R"(write_matrix(path: str | os.PathLike[str], matrix: ArrayLike) -> None

Write a paired cost matrix file as talquin writes one: the header line,
then one line per row, each value with 11 decimals and a blank.

The file appears whole or not at all. Raises ValueError for a shape the
readers refuse or a value that is not finite, OSError ("Error writing
<path>") when the file cannot be written.
)";

// The leading count tells how many columns follow, so the alignment [1, 0, 2] is stored as 3 and
// then 1, 0 and 2. The result has the type and shape of the alignment that solve returns.
constexpr const char* READ_ALIGNMENT_DOC = R"(read_alignment(path: str | os.PathLike[str]) -> NDArray[int64]

Read an alignment vector file (the count, then one column per row).

Raises OSError with the programs' message when the file is refused.
)";

// A bad argument is a ValueError and trouble with the file an OSError, so callers can tell them
// apart. Floats are refused even when whole: [1.0, 0.0] has to be converted first.
constexpr const char* WRITE_ALIGNMENT_DOC = R"(write_alignment(path: str | os.PathLike[str], alignment: ArrayLike) -> None

Write an alignment vector file as talquin writes one.

Raises ValueError when alignment is empty or holds anything but ints,
OSError ("Error writing <path>") when the file cannot be written.
)";

// end is the last row itself, not one past it as in a Python range, so pairs holds end - start + 1
// arrays: start 2 and end 4 give three, and the array at index i belongs to row start + i. To ask
// optimal_pairs for the same rows, pass range(start, end + 1).
constexpr const char* READ_PAIRS_DOC = R"(read_pairs(path: str | os.PathLike[str]) -> tuple[int, int, list[NDArray[int64]]]

Read an optimal pairs file as vornish writes one.

Returns
-------
start, end : int
    The first and last row of the range (end < start: empty).
pairs : list of ndarray of int64
    The columns of each row of the range, ascending.

Raises OSError ("Error reading <path>") when the file is refused.
)";

// The last row follows from the number of entries: start = 2 with three entries covers rows 2 to
// 4, and with none the end is 1, which read_pairs counts as empty because it lies below start.
// Columns may come unsorted, but a repeated one is an error and is not merged: [3, 1] is written
// as 1 and 3, [1, 1] is refused.
constexpr const char* WRITE_PAIRS_DOC = R"(write_pairs(path: str | os.PathLike[str], pairs: Iterable[ArrayLike], start: int) -> None

Write an optimal pairs file as vornish writes one, for rows start to
start + len(pairs) - 1; each row's columns are written in ascending order.

Raises ValueError for a negative or repeated column, a negative start
before rows, or rows beyond the int range; OSError ("Error writing
<path>") when the file cannot be written.
)";

// When passed to drop_in_function, this text follows a plain signature line that CPython cuts off,
// so the typed signature here stays the first line of the visible docstring. In the second example
// three rows share two columns, so one row goes without: maximising takes 9 from row 0 and 9 from
// row 1, total 18, and leaves row 2 out. row_ind is then [0, 1] and col_ind [1, 0].
constexpr const char* LINEAR_SUM_ASSIGNMENT_DOC = R"(linear_sum_assignment(cost_matrix: ArrayLike, maximize: bool = False) -> tuple[NDArray[int64], NDArray[int64]]

Solve the linear sum assignment problem: the call and the results of
scipy.optimize.linear_sum_assignment, by shortest augmenting paths, with
no reduced costs built.

Parameters
----------
cost_matrix : array_like, shape (n, m)
    The costs, of any shape (n > m too), converted as scipy converts them:
    an array of any type NumPy casts safely to float64, or anything else
    np.asarray takes with dtype float (lists of numbers or numeric
    strings, ints of any size). Finite costs of any magnitude. +inf (-inf
    with maximize) marks a pair that may not be made. Never modified.
maximize : bool, optional
    The greatest total instead of the least.

Returns
-------
row_ind, col_ind : ndarray of int64
    The pairs (row_ind[k], col_ind[k]), row_ind ascending: every row when
    n <= m (row_ind == arange(n)), else every column gets a row. The total
    cost_matrix[row_ind, col_ind].sum() is least (or greatest): exactly
    for integer and decimal costs, in double precision for other reals.

Notes
-----
Among several assignments that reach the optimum, the choice is fixed by
the matrix (the same on every call, and in a batch): the rows join in
ascending order, each by a shortest augmenting path that ends on the first
free column among the nearest. A constant matrix gives the identity, as
scipy's does; elsewhere scipy's choice among ties may differ.

Small matrices are solved on the calling thread, larger ones without the
GIL; Ctrl-C stops a long solve within a second (KeyboardInterrupt).

Raises
------
ValueError
    "expected a matrix (2-D array), got a <ndim> array", "matrix contains
    invalid numeric entries" (NaN, or -inf when minimising, +inf when
    maximising), "cost matrix is infeasible" (every full assignment needs a
    forbidden pair); text that is no number ("could not convert string to
    float"), as scipy raises them.
TypeError
    An array NumPy cannot cast safely to float64 (strings, complex).
KeyboardInterrupt

Examples
--------
>>> rows, columns = coopt.linear_sum_assignment([[4, 1, 3], [2, 0, 5], [3, 2, 2]])
>>> rows.tolist(), columns.tolist()
([0, 1, 2], [1, 0, 2])
>>> coopt.linear_sum_assignment([[1, 9], [9, 1], [0, 5]], maximize=True)[1].tolist()
[1, 0]
)";

// The example's frames differ in width, 2 x 2 and 2 x 3, which one 3-D array could not hold. The
// first takes 1 + 2 = 3 over 4 + 0 = 4, giving [1, 0]; the second takes 1 + 1 = 2, giving [0, 1]
// with column 2 unused. Where the arrays are views of one block, keeping a single small result
// keeps the whole block in memory; a copy of it does not.
constexpr const char* LINEAR_SUM_ASSIGNMENT_BATCH_DOC = R"(linear_sum_assignment_batch(costs: ArrayLike | Iterable[ArrayLike], maximize: bool = False, *, threads: int | None = None) -> list[tuple[NDArray[int64], NDArray[int64]]]

linear_sum_assignment over many matrices in one call, on several cores.

Parameters
----------
costs : 3-D array_like, or a sequence of 2-D array_likes
    A 3-D array (batch x rows x columns), or matrices of any shapes each
    (ragged, wide or tall), each converted as linear_sum_assignment
    converts its cost_matrix.
maximize : bool, optional
    The greatest totals instead of the least, for every matrix.
threads : int, optional
    How many threads may solve (default: every core the process may use);
    the results never depend on it. A batch of little work runs on the
    calling thread alone.

Returns
-------
assignments : list of (row_ind, col_ind)
    One pair of arrays per matrix, in order, each exactly what
    linear_sum_assignment returns for that matrix. For a batch of short
    work the arrays are views of one block made for the whole batch (no
    two share an element; the block lives while any of them does).

Raises
------
ValueError, TypeError
    linear_sum_assignment's, for the first matrix (by index) that it
    refuses, named: "costs[3]: cost matrix is infeasible". Every matrix is
    converted before any is solved, and nothing is returned when one is
    refused.
KeyboardInterrupt

Examples
--------
>>> frames = [[[4, 1], [2, 0]], [[1, 9, 9], [9, 1, 9]]]
>>> [columns.tolist() for _, columns in coopt.linear_sum_assignment_batch(frames)]
[[1, 0], [0, 1]]
)";

}  // namespace coopt_python

#endif
