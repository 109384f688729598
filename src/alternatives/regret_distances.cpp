#include "regret_distances.h"

#include "blocked_closure.h"
#include "dense_search.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

namespace coopt {
namespace {

// min(x, the cap of V) of an x >= 0 in T; capped is set when it applies.
template <class V, class T>
V capped(const T& x, bool& capped) {
  static const T cap = T(static_cast<long long>(DistanceCell<V>::CAP));
  if (!(x < cap)) {
    capped = true;
    return DistanceCell<V>::CAP;
  }
  if constexpr (is_wide_integer<T>::value) {
    return static_cast<V>(x.limb(0));
  } else {
    return static_cast<V>(x);
  }
}

}  // namespace

template <class T, class V>
RegretDistances<T, V>::RegretDistances(const CostRows<T>& costs, int rows, int columns,
                                    const AssignmentSolution<T>& solution, int threads)
    : rows_(rows),
      nodes_(rows + (rows < columns ? 1 : 0)),
      stride_((static_cast<std::size_t>(nodes_) + DistanceCell<V>::TILE - 1) / DistanceCell<V>::TILE *
              DistanceCell<V>::TILE),
      table_(stride_ * stride_, CAP) {
  const std::vector<int>& column_of_row = solution.column_of_row;
  if (rows < 0 || columns < rows || static_cast<int>(column_of_row.size()) != rows ||
      static_cast<int>(solution.u.size()) != rows || static_cast<int>(solution.v.size()) != columns) {
    throw std::invalid_argument("RegretDistances needs an assignment of every row and its duals");
  }
  const T* v = solution.v.data();
  std::vector<char> held(static_cast<std::size_t>(columns), 0);
  for (int k = 0; k < rows; k++) held[column_of_row[k]] = 1;
  const bool wide = nodes_ > rows;
  // Row k's arcs go down column k of the table; blocks of a column tile of
  // rows (64 bytes of cells) per task, so that no two threads write one
  // cache line.
  constexpr int TILE = DistanceCell<V>::TILE;
  const int tasks = (rows + TILE - 1) / TILE;
  std::vector<char> capped_in(static_cast<std::size_t>(tasks), 0);
  share_out(tasks, threads, [&](int task) {
    bool any_capped = false;
    const int low = task * TILE;
    const int high = std::min(rows, low + TILE);
    std::vector<T> scratch(costs.stored() ? 0 : static_cast<std::size_t>(columns));
    for (int k = low; k < high; k++) {
      const T* c = costs.row(k, columns, scratch.data());
      const T u = solution.u[k];
      // k -> l: row k moves into a_l.
      for (int l = 0; l < rows; l++) {
        const int a = column_of_row[l];
        row(l)[k] = capped<V>(c[a] - u - v[a], any_capped);
      }
      row(k)[k] = 0;
      capped_in[static_cast<std::size_t>(task)] = any_capped;
      if (!wide) continue;
      // k -> Z: row k moves into its best unheld column.
      std::optional<T> best;
      for (int f = 0; f < columns; f++) {
        if (held[f]) continue;
        const T r = c[f] - u - v[f];
        if (!best || r < *best) best = r;
      }
      row(unheld_node())[k] = capped<V>(*best, any_capped);
      capped_in[static_cast<std::size_t>(task)] = any_capped;
    }
  });
  some_arc_capped_ = std::find(capped_in.begin(), capped_in.end(), 1) != capped_in.end();
  if (wide) {
    // Z -> l: a_l is left vacant, its row l moves on.
    V* into_z = table_.data() + static_cast<std::size_t>(unheld_node());
    bool any_capped = false;
    for (int l = 0; l < rows; l++) into_z[static_cast<std::size_t>(l) * stride_] = capped<V>(T(0) - v[column_of_row[l]], any_capped);
    some_arc_capped_ = some_arc_capped_ || any_capped;
    row(unheld_node())[unheld_node()] = 0;
  }
}

template <class T, class V>
void RegretDistances<T, V>::settle_every_target(int threads) {
  if (settled_) return;
  blocked_closure(table_.data(), stride_, exact_min_plus_kernel<V>(), threads);
  settled_ = true;
}

template <class T, class V>
int RegretDistances<T, V>::targets_at_cap() const {
  int at_cap = 0;
  for (int t = 0; t < rows_; t++) {
    const V* from = row(t);
    at_cap += std::find(from, from + nodes_, CAP) != from + nodes_ ? 1 : 0;
  }
  return at_cap;
}

template <class T, class V>
const V* RegretDistances<T, V>::toward(int target, std::optional<std::int64_t> limit, Work& work) const {
  if (target < 0 || target >= rows_) throw std::invalid_argument("RegretDistances: row outside the matrix");
  if (settled_) return row(target);
  const int n = nodes_;
  work.distance.resize(static_cast<std::size_t>(n));
  work.key.resize(static_cast<std::size_t>(n));
  V* distance = work.distance.data();
  V* key = work.key.data();
  constexpr V DONE = std::numeric_limits<V>::max();
  const V* into_target = row(target);
  for (int k = 0; k < n; k++) distance[k] = key[k] = into_target[k];
  distance[target] = 0;
  key[target] = DONE;
  // Nodes are settled while their distance stays below this.
  const V stop = limit && *limit < CAP ? static_cast<V>(*limit + 1) : CAP;
  static const DenseSearch<V> search = dense_search<V>();
  search(distance, key, table_.data(), stride_, n, stop);
  // What is still open lies at or beyond the stop.
  for (int k = 0; k < n; k++) {
    if (key[k] != DONE) distance[k] = CAP;
  }
  return distance;
}

#define COOPT_REGRET_DISTANCES(T)                 \
  template class RegretDistances<T, std::int64_t>; \
  template class RegretDistances<T, std::int32_t>; \
  template class RegretDistances<T, std::int16_t>;
COOPT_REGRET_DISTANCES(std::int64_t)
COOPT_REGRET_DISTANCES(__int128)
COOPT_REGRET_DISTANCES(Int256)
COOPT_REGRET_DISTANCES(Int1024)
COOPT_REGRET_DISTANCES(Int3072)
#undef COOPT_REGRET_DISTANCES

}  // namespace coopt
