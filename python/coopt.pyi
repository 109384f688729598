"""Optimal assignments of dense cost matrices (the engine of talquin and vornish)."""

import os
from typing import Iterable

import numpy as np
from numpy.typing import ArrayLike, NDArray

__version__: str
LARGEST_COST: float

def solve(
    cost: ArrayLike, *, fast: bool = False, threads: int | None = None
) -> tuple[NDArray[np.int64], NDArray[np.float64]]:
    """One optimal assignment of cost (n <= m) and its reduced costs."""

def optimal_pairs(
    cost: ArrayLike,
    alignment: ArrayLike | None = None,
    reduced: ArrayLike | None = None,
    rows: range | slice | None = None,
    *,
    threads: int | None = None,
    within: float = 0.0,
) -> list[NDArray[np.int64]]:
    """Every column each row of rows receives in some optimal assignment."""

def regrets(
    cost: ArrayLike,
    alignment: ArrayLike | None = None,
    reduced: ArrayLike | None = None,
    rows: range | slice | None = None,
) -> NDArray[np.float64]:
    """How much more than the least cost the best assignment giving each pair costs."""

def alternatives(
    cost: ArrayLike, alignment: ArrayLike | None = None, reduced: ArrayLike | None = None
) -> tuple[float, float, NDArray[np.float64], NDArray[np.int64]]:
    """The least cost, the second-best cost, each row's tolerance and the alignment the tolerances belong to."""

def linear_sum_assignment(
    cost_matrix: ArrayLike, maximize: bool = False
) -> tuple[NDArray[np.int64], NDArray[np.int64]]:
    """scipy.optimize.linear_sum_assignment's call and results: row_ind, col_ind."""

def linear_sum_assignment_batch(
    costs: ArrayLike | Iterable[ArrayLike], maximize: bool = False, *, threads: int | None = None
) -> list[tuple[NDArray[np.int64], NDArray[np.int64]]]:
    """linear_sum_assignment of every matrix of costs, in order."""

def best_assignments(
    cost: ArrayLike, k: int, *, within: float | None = None
) -> tuple[NDArray[np.float64], NDArray[np.int64]]:
    """The k cheapest assignments in ascending cost: (costs, alignments)."""

def read_matrix(path: str | os.PathLike[str]) -> NDArray[np.float64]:
    """Read a paired cost matrix file."""

def write_matrix(path: str | os.PathLike[str], matrix: ArrayLike) -> None:
    """Write a paired cost matrix file, values with 11 decimals."""

def read_alignment(path: str | os.PathLike[str]) -> NDArray[np.int64]:
    """Read an alignment vector file."""

def write_alignment(path: str | os.PathLike[str], alignment: ArrayLike) -> None:
    """Write an alignment vector file."""

def read_pairs(
    path: str | os.PathLike[str],
) -> tuple[int, int, list[NDArray[np.int64]]]:
    """Read an optimal pairs file: (start, end, pairs)."""

def write_pairs(
    path: str | os.PathLike[str], pairs: Iterable[ArrayLike], start: int
) -> None:
    """Write an optimal pairs file for rows start .. start + len(pairs) - 1."""
