// The distances of the regrets' graph (regrets.h) toward every row, exact
// in the costs' own width, from one blocked pass in doubles and one
// counting pass: for costs whose reduced costs do not fit the 64-bit pass
// (17-digit reals, whose exact scale runs past 2^62).
//
//   coopt::RoundedDistances<__int128> graph(costs, rows, columns, solution, threads);
//   std::vector<__int128> d;  std::vector<char> state;
//   if (graph.toward(0, d, state)) ...   // d[k]: the distance from node k to row 0
//
// How. Every arc w is rounded once to a double w^ (relative error at most
// 2u, u = 2^-53: the wide integers pass through a long double), and the
// blocked pass (blocked_closure.h) gives D^, each value through at most
// delta = closure_depth roundings of sums of non-negative terms. So, with
// D the exact distance,
//     alpha * D <= D^ <= beta * D,
//     alpha = (1 - u)^delta * (1 - 2u),  beta = (1 + u)^delta * (1 + 2u)
// (below: D^ is the rounded sum of some walk's arcs; above: each step is
// monotone, so D^ stays within beta of the same steps done exactly, which
// end at D). A true first step l of a shortest path from k to t then has
//     fl(w^(k, l) + D^(l, t)) <= (1 + u) * beta * D(k, t)
//                             <= (1 + u) * beta / alpha * D^(k, t),
// so the count pass, which counts for every (k, t) the l with
//     fl(w^(k, l) + D^(l, t)) <= fl(rho * D^(k, t)),
//     rho >= (1 + u) / (1 - u) * beta / alpha (rounded up),
// never misses one. It only looks at the l with w^(k, l) at most the
// largest bound of k's row: no other can count (fl(w^ + D^) >= w^), and on
// real costs few arcs are as short as a distance. Where the count is exactly 1, that candidate is the one
// first step of every shortest path from k to t. When it is so for every
// node of a target t, following the steps from any node reaches t (a
// shortest path exists and takes them), and the exact distances follow
// along that tree with one addition each in T. A target with a count other
// than 1 anywhere (ties, or near ties within the bound) is refused:
// toward() returns false and the caller settles it by an exact search.
//
// Target by target (for a few rows): the arcs rounded as above are kept,
// and toward() runs one dense Dijkstra in doubles toward the target
// (dense_search.h: each sum rounded once, so D^ is the least rounded
// evaluation of a walk of at most nodes <= delta arcs, and the same alpha
// and beta hold: the rounded sum is monotone and never below its first
// term), then the same count for every node at once, candidate by
// candidate, and the same tree.
//
// The integer results do not depend on the threads: the doubles are the
// same whatever the sharing (each value is computed by the same sums in
// the same order), and only their exact consequences are kept.
//
// Memory while building: one table of (nodes rounded up to 8)^2 doubles
// and the blocked pass's panels; kept: one table of 32-bit first steps
// (target by target: the table of doubles).
#ifndef COOPT_ROUNDED_DISTANCES_H
#define COOPT_ROUNDED_DISTANCES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shortest_path_solver.h"
#include "wide_integer.h"

namespace coopt {

template <class T>
class RoundedDistances {
 public:
  enum class Scope { every_target, target_by_target };
  RoundedDistances(const CostRows<T>& costs, int rows, int columns, const AssignmentSolution<T>& solution, int threads,
                   Scope scope = Scope::every_target);

  // Working space of one target's search (target by target).
  struct SearchWork {
    std::vector<double> distance, key, bound, last;
    std::vector<std::int64_t> count;
    std::vector<std::int32_t> step;
  };
  // The exact distance from every node (rows, then Z) to row target, in
  // distance; false when the counting pass left the target undetermined.
  // state and search are working space.
  bool toward(int target, std::vector<T>& distance, std::vector<char>& state, SearchWork& search) const;
  bool toward(int target, std::vector<T>& distance, std::vector<char>& state) const;

  // How many targets the pass determined (for tests and benchmarks).
  int determined_targets() const;

  // rho of the comment above for nodes rounded up to a stride.
  static double near_factor(std::size_t stride);

 private:
  T arc(int from, int to) const;  // the exact arc from -> to
  // out[t] = arc(from, t) rounded for every node t but from, the costs
  // read in column order (holder: the row holding each column, -1 for
  // none); in the holders' order each wide cost read was a miss to memory.
  // scratch: room for row from's costs when they are derived (cost_rows.h).
  void rounded_arcs_from(int from, const std::vector<int>& holder, double* out, std::vector<T>& scratch) const;
  std::vector<int> holders() const;

  // The building steps, in the constructor's order.
  void check_solution() const;  // throws unless every row is assigned and has its duals
  int node_tiles() const;       // the nodes in tiles of COLUMN_TILE: the units of shared work
  void find_arcs_to_unheld(int threads);
  std::vector<double> rounded_arcs(int threads, double diagonal) const;
  std::vector<double> rounded_distances(int threads) const;
  // Target by target: the first steps toward target in search.step.
  void search_first_steps(int target, SearchWork& search) const;
  // The exact distances along the first steps toward target; false when
  // some node has none.
  bool follow_first_steps(int target, const std::int32_t* step, std::vector<T>& distance,
                          std::vector<char>& state) const;
  double start_count(const double* from_k, double rho, std::vector<double>& bound, std::vector<double>& last,
                     std::vector<std::int64_t>& count) const;
  void count_first_steps(const std::vector<double>& distance, int threads);
  void transpose_first_steps();

  const CostRows<T> costs_;
  const int rows_;
  const int columns_;
  const AssignmentSolution<T>& solution_;
  const int nodes_;
  const std::size_t stride_;
  std::vector<T> to_unheld_;  // the arc k -> Z
  // first_step_[t * stride + k]: the one first step from k toward t, -1
  // when the count was not 1 (found by k, then transposed).
  std::vector<std::int32_t> first_step_;
  // Target by target: arcs_[t * stride + k] the rounded arc k -> t (+inf
  // on the diagonal, so that no node counts itself, and for the padding).
  std::vector<double> arcs_;
};

#define COOPT_EXTERN_ROUNDED_DISTANCES(T) extern template class RoundedDistances<T>;
COOPT_EXTERN_ROUNDED_DISTANCES(std::int64_t)
COOPT_EXTERN_ROUNDED_DISTANCES(__int128)
COOPT_EXTERN_ROUNDED_DISTANCES(Int256)
COOPT_EXTERN_ROUNDED_DISTANCES(Int1024)  // instantiated for RegretRows; never chosen (doubles overflow)
COOPT_EXTERN_ROUNDED_DISTANCES(Int3072)
#undef COOPT_EXTERN_ROUNDED_DISTANCES

}  // namespace coopt

#endif
