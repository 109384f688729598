// Every optimal pair of a row range, exactly, from one optimal assignment
// and its dual certificate.
//
// Contract
//   costs: rows x columns integers, row-major and contiguous, rows <=
//   columns; alignment: the column of each row; u, v: duals such that
//   (the certificate of shortest_path_solver.h)
//     r(i, j) = c(i, j) - u_i - v_j >= 0 everywhere, == 0 on (i, alignment[i]),
//     v_j <= 0, and v_j == 0 on every column no row holds.
//   certifies() checks exactly that (and that the alignment gives distinct
//   columns in range); exact_optimal_pairs() checks it too and returns nullopt
//   when it fails. Any optimal dual certifies every optimal assignment, so
//   the duals of one solve may be checked against another optimal
//   alignment (compare their costs with alignment_cost of exact_costs.h
//   first).
//
//   Row r receives column j in some least-cost assignment iff j is r's
//   aligned column a_r, or r(r, j) == 0 and j lies in the strongly connected
//   component of a_r in the zero graph: an arc c -> j when the row holding c
//   has r(., j) == 0; with fewer rows than columns an extra node Z stands
//   for the columns no row holds: every unheld column has an arc to Z, and
//   Z an arc to every column with v_j == 0 (a column a row may leave empty).
//   Returns one set per row start_row..end_row (none when end_row <
//   start_row; throws std::invalid_argument when the range leaves
//   [0, rows)). progress, when set, is called after each row of the range
//   with the number of rows done. Time O(rows * columns) for the graph plus
//   O(columns) per listed row; memory O(columns) and the zero cells' list
//   up to a 64th of the cells, never columns x columns.
//
// Example
//   const std::int64_t costs[] = {1, 3, 1};   // one row, three columns
//   auto s = coopt::solve_assignment(costs, 1, 3);
//   auto pairs = coopt::exact_optimal_pairs(costs, 1, 3, s.column_of_row, s.u, s.v, 0, 0);
//   // (*pairs)[0] == {0, 2}
#ifndef COOPT_EXACT_PAIRS_H
#define COOPT_EXACT_PAIRS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "cost_rows.h"
#include "wide_integer.h"

namespace coopt {

template <class T>
bool certifies(const CostRows<T>& costs, int rows, int columns, const std::vector<int>& alignment,
               const std::vector<T>& u, const std::vector<T>& v);

template <class T>
std::optional<std::vector<std::set<int>>> exact_optimal_pairs(
    const CostRows<T>& costs, int rows, int columns, const std::vector<int>& alignment,
    const std::vector<T>& u, const std::vector<T>& v, int start_row, int end_row,
    const std::function<void(int rows_done)>& progress = {});

// The same on a stored row-major table.
template <class T>
bool certifies(const T* costs, int rows, int columns, const std::vector<int>& alignment,
               const std::vector<T>& u, const std::vector<T>& v) {
  return certifies(CostRows<T>(costs), rows, columns, alignment, u, v);
}
template <class T>
std::optional<std::vector<std::set<int>>> exact_optimal_pairs(
    const T* costs, int rows, int columns, const std::vector<int>& alignment,
    const std::vector<T>& u, const std::vector<T>& v, int start_row, int end_row,
    const std::function<void(int rows_done)>& progress = {}) {
  return exact_optimal_pairs(CostRows<T>(costs), rows, columns, alignment, u, v, start_row, end_row, progress);
}

// Instantiated for std::int64_t, __int128 and the wide integers.
#define COOPT_EXTERN_EXACT_PAIRS(T)                                                             \
  extern template bool certifies(const CostRows<T>&, int, int, const std::vector<int>&,         \
                                 const std::vector<T>&, const std::vector<T>&);                \
  extern template std::optional<std::vector<std::set<int>>> exact_optimal_pairs(               \
      const CostRows<T>&, int, int, const std::vector<int>&, const std::vector<T>&, const std::vector<T>&, \
      int, int, const std::function<void(int)>&);
COOPT_EXTERN_EXACT_PAIRS(std::int64_t)
COOPT_EXTERN_EXACT_PAIRS(__int128)
COOPT_EXTERN_EXACT_PAIRS(Int256)
COOPT_EXTERN_EXACT_PAIRS(Int1024)
COOPT_EXTERN_EXACT_PAIRS(Int3072)
#undef COOPT_EXTERN_EXACT_PAIRS

}  // namespace coopt

#endif
