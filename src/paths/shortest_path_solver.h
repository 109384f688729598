// A least-cost assignment by shortest augmenting paths, with the duals that
// prove it optimal.
//
// Contract
//   costs: rows x columns values, row-major and contiguous, 0 <= rows <=
//   columns (throws std::invalid_argument otherwise), every value finite.
//   Returns, with status optimal, the column of every row (distinct
//   columns, least total cost) and duals u (rows), v (columns) with
//     c(i, j) - u_i - v_j >= 0    in every cell,
//     c(i, j) - u_i - v_j == 0    on every assigned cell,
//     v_j <= 0                    in every column,
//     v_j == 0                    in every column no row holds.
//   Those four facts certify optimality for rows < columns too: every
//   assignment costs at least sum(u) + sum(v), which the returned one costs.
//   For the integer types (std::int32_t within LARGEST_INT32_COST,
//   std::int64_t, __int128 and the wide integers)
//   they hold exactly, provided the costs respect the bound of
//   exact_limits.h (X * sum_factor(rows) within 2^62, 2^126, ...; X the
//   largest |cost|): no value formed then exceeds 16 X. For double, v_j <= 0 and v_j == 0 on unheld columns hold exactly;
//   the other two hold up to the rounding of c - u - v (a few ulps of the
//   largest |cost| and |v_j|), and the assignment is optimal up to that.
//
//   Square problems start with column reduction, reduction transfer and
//   (when column reduction placed at least half the rows) two passes of
//   augmenting row reduction, each held to a budget of row scans, then
//   augment the rows still free;
//   problems with fewer rows than columns augment every row from v = 0
//   (a column reduction would price the columns no row ends up holding).
//   Deterministic and single-threaded.
//
//   control.progress, when set, is called with the number of rows assigned
//   so far after the initial phases and after every augmentation.
//   control.stop, when set, is read before every augmentation and every
//   reduction pass; once it reads true the solve returns status stopped,
//   with the rows assigned so far (the others -1) and unspecified duals.
//
// Example
//   const std::int64_t costs[] = {4, 1, 5,
//                                 2, 0, 6};
//   coopt::AssignmentSolution<std::int64_t> s = coopt::solve_assignment(costs, 2, 3);
//   // s.column_of_row == {1, 0}, total cost 3; s.v[2] == 0 (column 2 unheld)
#ifndef COOPT_SHORTEST_PATH_SOLVER_H
#define COOPT_SHORTEST_PATH_SOLVER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "cost_rows.h"
#include "exact_limits.h"
#include "wide_integer.h"

namespace coopt {

enum class SolveStatus { optimal, stopped };

template <class T>
struct AssignmentSolution {
  SolveStatus status = SolveStatus::optimal;
  std::vector<int> column_of_row;
  std::vector<T> u;
  std::vector<T> v;
};

struct SolveControl {
  std::function<void(int assigned_rows)> progress;
  const std::atomic<bool>* stop = nullptr;
  // Square problems only: run the initial phases (off measures plain
  // augmentation; the result is the same optimum either way).
  bool initial_phases = true;
  // Problems with fewer rows than columns only: when set, least_columns[i]
  // is a column where row i's cost is least (the caller's promise: the
  // result is optimal only if it holds), found while the caller read the
  // costs anyway. Rows take those columns in order while they are free
  // (prices all 0, so each sits on a least entry) and only the others are
  // augmented, saving a first scan of every row.
  const int* least_columns = nullptr;
};

template <class T>
AssignmentSolution<T> solve_assignment(const T* costs, int rows, int columns,
                             const SolveControl& control = {});

// The same on rows stored apart: row_table[i] points to row i's columns
// values (a Matrix's row table), so the caller need not copy them.
template <class T>
AssignmentSolution<T> solve_assignment(const T* const* row_table, int rows, int columns,
                                       const SolveControl& control = {});
// The same from a start taken elsewhere (the prices and columns of a solve
// in doubles, rounded to these costs): each row keeps its start column when
// that is a least entry of its row of c - v and free of earlier rows, and
// only the other rows are augmented; with fewer rows than columns unheld
// columns are priced 0 first (freeing the rows that undercuts). The result
// is exact and certified as above whatever the start; a start that does not
// fit (sizes, or prices beyond 5 X) is ignored. Which optimal alignment
// comes out may differ from a solve without a start.
template <class T>
AssignmentSolution<T> solve_assignment_from(const T* costs, int rows, int columns,
                                            const std::vector<int>& start_columns,
                                            const std::vector<T>& start_prices,
                                            const SolveControl& control = {});

// Both on costs held either way (cost_rows.h): rows formed from doubles are
// formed one at a time as the solve reads them, each cell exactly its
// stored value, so the solution is the one the stored table gives.
template <class T>
AssignmentSolution<T> solve_assignment(const CostRows<T>& costs, int rows, int columns,
                                       const SolveControl& control = {});
template <class T>
AssignmentSolution<T> solve_assignment_from(const CostRows<T>& costs, int rows, int columns,
                                            const std::vector<int>& start_columns,
                                            const std::vector<T>& start_prices,
                                            const SolveControl& control = {});

// Instantiated for std::int32_t (costs within LARGEST_INT32_COST),
// std::int64_t, __int128, the wide integers of
// wide_integer.h (Int256, Int1024, Int3072) and double.
#define COOPT_EXTERN_SOLVE_ASSIGNMENT(T)                                                            \
  extern template AssignmentSolution<T> solve_assignment(const T*, int, int, const SolveControl&); \
  extern template AssignmentSolution<T> solve_assignment(const T* const*, int, int,              \
                                                         const SolveControl&);                  \
  extern template AssignmentSolution<T> solve_assignment_from(                                   \
      const T*, int, int, const std::vector<int>&, const std::vector<T>&, const SolveControl&);     \
  extern template AssignmentSolution<T> solve_assignment(const CostRows<T>&, int, int,             \
                                                         const SolveControl&);                    \
  extern template AssignmentSolution<T> solve_assignment_from(                                     \
      const CostRows<T>&, int, int, const std::vector<int>&, const std::vector<T>&, const SolveControl&);
COOPT_EXTERN_SOLVE_ASSIGNMENT(std::int32_t)
COOPT_EXTERN_SOLVE_ASSIGNMENT(std::int64_t)
COOPT_EXTERN_SOLVE_ASSIGNMENT(__int128)
COOPT_EXTERN_SOLVE_ASSIGNMENT(Int256)
COOPT_EXTERN_SOLVE_ASSIGNMENT(Int1024)
COOPT_EXTERN_SOLVE_ASSIGNMENT(Int3072)
COOPT_EXTERN_SOLVE_ASSIGNMENT(double)
#undef COOPT_EXTERN_SOLVE_ASSIGNMENT

}  // namespace coopt

#endif
