// The distances of the regrets' graph (regrets.h: the rows and Z as
// nodes, R(k, a_l) and its kin as arcs) toward each row, in 64-bit
// integers whatever the width of the exact costs.
//
//   coopt::RegretDistances<__int128> graph(costs, rows, columns, solution);
//   graph.settle_every_target(threads);        // all pairs, blocked
//   coopt::RegretDistances<__int128>::Work work;
//   const std::int64_t* d = graph.toward(0, std::nullopt, work);
//   // d[k]: the distance from node k to row 0, exact when below DISTANCE_CAP
//
// Why exact. Every arc is stored as min(arc, DISTANCE_CAP) (min_plus.h: C).
// All arcs are >= 0, every stored value is <= C, so every sum of two is <=
// 2C < 2^63: no step overflows, and each value computed is min(C, the
// length of some walk of the capped graph). A value below C can only come
// from sums of values below C, so it is the length of a walk whose arcs
// were all stored as they are, hence at least the true distance; and the
// capped graph's distance is at most the true one. So a value below C is
// the true distance, and C says only "at least C". Integers, uniform reals
// on one binary grid and few-place decimals at any size keep their
// distances far below C; wider costs (17-digit reals beside sentinels) lose
// only the distances through arcs beyond C, which the caller then settles
// in the costs' own width (regret_rows.h).
//
// Two ways to the distances, with equal values:
//   - settle_every_target: a blocked Floyd-Warshall pass over all pairs
//     (diagonal block, its row and column panels, then the min-plus
//     product of the rest, min_plus.h), the rest shared out over threads
//     by block rows; after it toward() reads the table.
//   - otherwise toward() runs one Dijkstra toward the target over the
//     table of arcs, stopping at C or, with a limit, past the limit: the
//     nodes left then read C, their distance being beyond the limit.
// Integer arithmetic throughout: no value depends on the order of the
// steps or the number of threads.
//
// Zero arcs. Nodes that reach one another over arcs of length 0 (ties of
// the optimum: integers of a narrow range have most rows in one such
// component) are 0 apart both ways, so each has the same distance to and
// from every other node as any of its fellows. The table then keeps one
// node per component (the arc between two components the least arc
// between their members, 0 within one): a walk between nodes maps to a
// walk between their components that is no longer, and a walk between
// components lifts to one between any of their nodes of the same length
// (the zero arcs join each component's members for free), so the
// distances are the same, exactly, and the pass takes (components)^3
// steps instead of nodes^3. A component's distance is read back for each
// of its nodes. This is done when it cuts the nodes by an eighth at least
// (integers 0-99 at 2000 x 2000: one component, no pass at all).
//
// Memory: one table of (nodes rounded up to 8, 16 or 32)^2 cells, where
// nodes is rows (+1 with fewer rows than columns), built in place of the
// arcs, condensed in place to the components and turned into the
// distances.
#ifndef COOPT_REGRET_DISTANCES_H
#define COOPT_REGRET_DISTANCES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "min_plus.h"
#include "shortest_path_solver.h"
#include "wide_integer.h"

namespace coopt {

// V: the cells, std::int64_t (cap DISTANCE_CAP), std::int32_t (cap
// NARROW_DISTANCE_CAP) or std::int16_t (cap SMALL_DISTANCE_CAP);
// "DISTANCE_CAP" below is the cap of V.
template <class T, class V = std::int64_t>
class RegretDistances {
 public:
  // solution: as regrets.h asks; threads share out the building of the arcs.
  RegretDistances(const CostRows<T>& costs, int rows, int columns, const AssignmentSolution<T>& solution,
                  int threads = 1);

  // Rows, then Z when there are fewer rows than columns.
  int nodes() const { return nodes_; }
  // The cells the table keeps: nodes, or the components of the zero arcs.
  int cells() const { return cells_; }
  int unheld_node() const { return rows_; }

  static constexpr V CAP = DistanceCell<V>::CAP;

  // Whether some arc was stored at the cap (none: every distance, at most
  // its direct arc, is below it, and exact).
  bool some_arc_capped() const { return some_arc_capped_; }

  void settle_every_target(int threads);
  bool every_target_settled() const { return settled_; }
  // After settle_every_target: how many rows have some node at
  // DISTANCE_CAP (rows whose regrets the cells may leave undecided).
  int targets_at_cap() const;

  struct Work {
    std::vector<V> distance;
    std::vector<V> key;
  };
  // The distance from each node to row target: exact below DISTANCE_CAP;
  // DISTANCE_CAP when it is at least that, or beyond limit (given one
  // below DISTANCE_CAP, and only before settle_every_target). Valid until
  // the next call with the same work.
  const V* toward(int target, std::optional<std::int64_t> limit, Work& work) const;

 private:
  // Row cell of the table (a component's once condensed).
  V* row(int cell) { return table_.data() + static_cast<std::size_t>(cell) * stride_; }
  const V* row(int cell) const {
    return table_.data() + static_cast<std::size_t>(cell) * stride_;
  }
  int cell_of(int node) const { return component_.empty() ? node : component_[node]; }
  // Z's arcs into the table (a row's column left vacant), the zero ones
  // listed in zero_from_z.
  void store_arcs_out_of_unheld(const AssignmentSolution<T>& solution, std::vector<int>& zero_from_z);
  // The table over the components of the zero arcs (zero_heads[x]: the
  // nodes x has an arc of length 0 to), when they are few enough.
  void condense(const std::vector<std::vector<int>>& zero_heads);
  // The distances to target's cell read back for every node into out.
  const V* spread(const V* toward_cell, std::vector<V>& out) const;

  const int rows_;
  const int nodes_;
  int cells_;           // nodes, or the components once condensed
  std::size_t stride_;  // cells rounded up to V's column tile
  // table_[t * stride + k]: the arc k -> t, then the distance from k to t,
  // between cells; the padding cells have every arc at DISTANCE_CAP.
  std::vector<V> table_;
  // Each node's cell once condensed (component_[x] <= x), else empty.
  std::vector<int> component_;
  bool settled_ = false;
  bool some_arc_capped_ = false;
};

#define COOPT_EXTERN_REGRET_DISTANCES(T)                 \
  extern template class RegretDistances<T, std::int64_t>; \
  extern template class RegretDistances<T, std::int32_t>; \
  extern template class RegretDistances<T, std::int16_t>;
COOPT_EXTERN_REGRET_DISTANCES(std::int64_t)
COOPT_EXTERN_REGRET_DISTANCES(__int128)
COOPT_EXTERN_REGRET_DISTANCES(Int256)
COOPT_EXTERN_REGRET_DISTANCES(Int1024)
COOPT_EXTERN_REGRET_DISTANCES(Int3072)
#undef COOPT_EXTERN_REGRET_DISTANCES

}  // namespace coopt

#endif
