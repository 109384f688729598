// Regrets: how much more than the least total cost the cheapest assignment
// that gives row i column j costs, for every pair of a row range, exactly.
//
//   coopt::RegretSearch<std::int64_t> search(costs, rows, columns, solution);
//   std::vector<coopt::RegretSearch<std::int64_t>::Entry> row;
//   search.row(0, std::nullopt, row);   // every column of row 0, with its regret
//   search.row(1, limit, row);          // only those whose regret is <= limit
//
// Contract
//   costs: rows x columns integers, row-major (exact_costs.h), rows <=
//   columns; solution: an optimal assignment with the certificate of
//   shortest_path_solver.h (c - u - v >= 0, 0 on the assignment, v <= 0,
//   v == 0 on unheld columns). regret(i, j) is then exact, >= 0, 0 on every
//   pair of some least-cost assignment, and does not depend on which
//   optimal solution was given.
//
// Derivation (R = c - u - v, a_k the column of row k, V_j = v_j):
//   every assignment b costs sum(u) + sum over its columns of v + sum of
//   R(k, b_k), and the least sum(u) + sum over a's columns of v, so b costs
//   more than a by
//       sum of R(k, b_k) + sum of v over columns b uses and a does not
//                        - sum of v over columns a uses and b does not,
//   each term >= 0 (R >= 0; unheld columns have v == 0; v <= 0). Giving row
//   i column j, row i's old column a_i falls vacant and, when some row k
//   holds j, k must move. The cheapest way to settle that is a shortest
//   path over n + 1 nodes, the rows and Z (the unheld columns):
//       k -> l   row k moves into a_l, displacing l:  R(k, a_l)
//       k -> Z   row k moves into the best unheld column: min_f R(k, f)
//       Z -> l   a_l is left vacant, its row l moves on: -v(a_l)
//   A path from k to i settles the displaced chain (whoever moves into a_i
//   fills the vacancy); a path through Z ends the displaced chain in an
//   unheld column and then fills a_i from a chain that leaves some column
//   vacant (or leaves a_i itself vacant: Z -> i). With no displaced row (j
//   unheld) the vacancy alone is settled, from Z. So
//       regret(i, j) = R(i, j) + 0                  j == a_i
//                    = R(i, j) + dist(k -> i)       j held by k != i
//                    = R(i, j) + dist(Z -> i)       j unheld
//   A square matrix has no Z: every column stays used. All arc weights are
//   >= 0, so one Dijkstra toward i gives every dist(. -> i): O(n^2) per
//   row, O(n^3) for all rows; with a limit it settles only nodes within it.
//   Checked against brute force (tests/unit/regrets_test.cpp).
//
// Memory: the arcs between rows, R(k, a_l), as one n x n table of T
// (transposed, so that settling l reads its arcs in order); the costs are
// read, never copied. Deterministic; a copy of a search shares the table and
// may search other rows on another thread.
#ifndef COOPT_REGRETS_H
#define COOPT_REGRETS_H

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shortest_path_solver.h"
#include "wide_integer.h"

namespace coopt {

template <class T>
class RegretSearch {
 public:
  struct Entry {
    int column;
    T regret;
  };

  RegretSearch(const CostRows<T>& costs, int rows, int columns, const AssignmentSolution<T>& solution);

  // The columns of row i (ascending) with their regrets; with a limit, only
  // those whose regret is at most limit, and column keep (when >= 0)
  // whatever its regret.
  void row(int i, const std::optional<T>& limit, std::vector<Entry>& out, int keep = -1);

 private:
  T reduced(int i, int j) const {
    return costs_.at(i, j, columns_) - u_[i] - v_[j];
  }
  void shortest_paths_to(int target, const std::optional<T>& limit);

  const CostRows<T> costs_;
  const int rows_;
  const int columns_;
  const std::vector<int>& column_of_row_;
  const std::vector<T>& u_;
  const std::vector<T>& v_;
  std::vector<int> holder_;       // the row holding each column, -1 when unheld
  // to_row_[l * rows + k] = R(k, a_l); shared by copies of the search, each
  // with its own working arrays, so that rows can be searched at once.
  std::shared_ptr<const std::vector<T>> to_row_;
  std::vector<T> to_unheld_;      // min over unheld f of R(k, f)
  std::vector<T> vacancy_;        // -v(a_l)
  bool wide_;
  // The last search: the distance of each row (and of Z, last) to the
  // target, and which of them it reached within the limit.
  std::vector<T> distance_;
  std::vector<char> settled_;
  std::vector<int> open_;
};

#define COOPT_EXTERN_REGRETS(T) extern template class RegretSearch<T>;
COOPT_EXTERN_REGRETS(std::int64_t)
COOPT_EXTERN_REGRETS(__int128)
COOPT_EXTERN_REGRETS(Int256)
COOPT_EXTERN_REGRETS(Int1024)
COOPT_EXTERN_REGRETS(Int3072)
#undef COOPT_EXTERN_REGRETS

}  // namespace coopt

#endif
