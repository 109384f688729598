#include "regret_distances.h"

#include "blocked_closure.h"
#include "dense_search.h"
#include "strong_components.h"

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

// Row k's arcs to rows, arc_of_k[l] for the row l holding each column (row
// k moving into it), capped, 0 at k; the zero ones appended to
// zero_from_k. Returns the least reduced cost over the unheld columns
// (the arc k -> Z before its cap), nullopt when there are none. The row is
// read in column order: in the holders' order it would be read at random,
// a miss to memory per cost.
template <class V, class T>
std::optional<T> arcs_of_row(const T* c, const T& u, const T* v, const int* holder, int columns, int k, V* arc_of_k,
                             std::vector<int>& zero_from_k, bool& any_capped) {
  std::optional<T> best;
  for (int a = 0; a < columns; a++) {
    const T r = c[a] - u - v[a];
    const int l = holder[a];
    if (l < 0) {
      if (!best || r < *best) best = r;
      continue;
    }
    const V arc = capped<V>(r, any_capped);
    arc_of_k[l] = arc;
    if (arc == 0 && l != k) zero_from_k.push_back(l);
  }
  arc_of_k[k] = 0;
  return best;
}

}  // namespace

template <class T, class V>
RegretDistances<T, V>::RegretDistances(const CostRows<T>& costs, int rows, int columns,
                                    const AssignmentSolution<T>& solution, int threads)
    : rows_(rows),
      nodes_(rows + (rows < columns ? 1 : 0)),
      cells_(nodes_),
      stride_((static_cast<std::size_t>(nodes_) + DistanceCell<V>::TILE - 1) / DistanceCell<V>::TILE *
              DistanceCell<V>::TILE),
      table_(stride_ * stride_, CAP) {
  const std::vector<int>& column_of_row = solution.column_of_row;
  if (rows < 0 || columns < rows || static_cast<int>(column_of_row.size()) != rows ||
      static_cast<int>(solution.u.size()) != rows || static_cast<int>(solution.v.size()) != columns) {
    throw std::invalid_argument("RegretDistances needs an assignment of every row and its duals");
  }
  const T* v = solution.v.data();
  std::vector<int> holder(static_cast<std::size_t>(columns), -1);
  for (int k = 0; k < rows; k++) holder[column_of_row[k]] = k;
  const bool wide = nodes_ > rows;
  // Row k's arcs go down column k of the table; blocks of a column tile of
  // rows (64 bytes of cells) per task, so that no two threads write one
  // cache line.
  constexpr int TILE = DistanceCell<V>::TILE;
  const int tasks = (rows + TILE - 1) / TILE;
  std::vector<char> capped_in(static_cast<std::size_t>(tasks), 0);
  std::vector<std::vector<int>> zero_heads(static_cast<std::size_t>(nodes_));
  // A buffer per thread: share_out runs task t on thread t % threads, so
  // no two tasks at once share one.
  const int sharing = std::max(1, threads);
  std::vector<std::vector<V>> buffers(static_cast<std::size_t>(sharing));
  share_out(tasks, threads, [&](int task) {
    bool any_capped = false;
    const int low = task * TILE;
    const int high = std::min(rows, low + TILE);
    // The task's arcs by row k, then l (arcs_of[(k - low) * rows + l]):
    // written at random within a row of them, kept in cache, then turned
    // into whole cache lines of the table. Written straight into the table
    // in the holders' order, each arc was a store to a line and page of its
    // own.
    std::vector<V>& arcs_of = buffers[static_cast<std::size_t>(task % sharing)];
    arcs_of.resize(static_cast<std::size_t>(TILE) * static_cast<std::size_t>(rows));
    std::vector<T> scratch(costs.stored() ? 0 : static_cast<std::size_t>(columns));
    for (int k = low; k < high; k++) {
      V* arc_of_k = arcs_of.data() + static_cast<std::size_t>(k - low) * static_cast<std::size_t>(rows);
      std::vector<int>& zero_from_k = zero_heads[static_cast<std::size_t>(k)];
      const std::optional<T> best =
          arcs_of_row<V>(costs.row(k, columns, scratch.data()), solution.u[k], v,
                         holder.data(), columns, k, arc_of_k, zero_from_k, any_capped);
      if (wide) {
        const V into_z = capped<V>(*best, any_capped);
        row(unheld_node())[k] = into_z;
        if (into_z == 0) zero_from_k.push_back(unheld_node());
      }
    }
    for (int l = 0; l < rows; l++) {
      V* into_l = row(l) + low;
      for (int k = 0; k < high - low; k++) {
        into_l[k] = arcs_of[static_cast<std::size_t>(k) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(l)];
      }
    }
    capped_in[static_cast<std::size_t>(task)] = any_capped;
  });
  some_arc_capped_ = std::find(capped_in.begin(), capped_in.end(), 1) != capped_in.end();
  if (wide) store_arcs_out_of_unheld(solution, zero_heads[static_cast<std::size_t>(unheld_node())]);
  condense(zero_heads);
}

template <class T, class V>
void RegretDistances<T, V>::store_arcs_out_of_unheld(const AssignmentSolution<T>& solution,
                                                     std::vector<int>& zero_from_z) {
  // Z -> l: a_l is left vacant, its row l moves on.
  V* into_z = table_.data() + static_cast<std::size_t>(unheld_node());
  bool any_capped = false;
  for (int l = 0; l < rows_; l++) {
    const V arc = capped<V>(T(0) - solution.v[solution.column_of_row[l]], any_capped);
    into_z[static_cast<std::size_t>(l) * stride_] = arc;
    if (arc == 0) zero_from_z.push_back(l);
  }
  some_arc_capped_ = some_arc_capped_ || any_capped;
  row(unheld_node())[unheld_node()] = 0;
}

template <class T, class V>
void RegretDistances<T, V>::condense(const std::vector<std::vector<int>>& zero_heads) {
  std::vector<int> first_arc(static_cast<std::size_t>(nodes_) + 1, 0);
  for (int x = 0; x < nodes_; x++) {
    first_arc[static_cast<std::size_t>(x) + 1] =
        first_arc[static_cast<std::size_t>(x)] + static_cast<int>(zero_heads[static_cast<std::size_t>(x)].size());
  }
  if (first_arc.back() == 0) return;
  std::vector<int> head;
  head.reserve(static_cast<std::size_t>(first_arc.back()));
  for (const std::vector<int>& heads : zero_heads) head.insert(head.end(), heads.begin(), heads.end());
  std::vector<int> component = strong_components(nodes_, first_arc, head);
  const int count = nodes_ == 0 ? 0 : *std::max_element(component.begin(), component.end()) + 1;
  // A pass on 7/8 of the nodes takes 2/3 of the steps; short of that the
  // table is left as it is.
  if (8 * static_cast<long long>(count) > 7 * static_cast<long long>(nodes_)) return;
  constexpr int TILE = DistanceCell<V>::TILE;
  const std::size_t stride = (static_cast<std::size_t>(count) + TILE - 1) / TILE * TILE;
  // Component c's members, ascending.
  std::vector<int> first_member(static_cast<std::size_t>(count) + 1, 0);
  for (const int c : component) first_member[static_cast<std::size_t>(c) + 1]++;
  for (int c = 0; c < count; c++) first_member[c + 1] += first_member[c];
  std::vector<int> members(static_cast<std::size_t>(nodes_));
  {
    std::vector<int> at(first_member.begin(), first_member.end() - 1);
    for (int x = 0; x < nodes_; x++) members[static_cast<std::size_t>(at[component[x]]++)] = x;
  }
  // In place, component by component in order: component c's row goes to
  // cells [c * stride, (c + 1) * stride), below the rows of every node not
  // yet read (nodes of later components, each x >= its component > c,
  // their rows starting at x * stride_ >= (c + 1) * stride).
  std::vector<V> merged(stride);
  for (int c = 0; c < count; c++) {
    std::fill(merged.begin(), merged.end(), CAP);
    if (count > 1) {
      for (int m = first_member[c]; m < first_member[c + 1]; m++) {
        const V* into = row(members[static_cast<std::size_t>(m)]);
        for (int k = 0; k < nodes_; k++) {
          V& cell = merged[static_cast<std::size_t>(component[k])];
          cell = std::min(cell, into[k]);
        }
      }
    }
    merged[static_cast<std::size_t>(c)] = 0;
    std::copy(merged.begin(), merged.end(), table_.begin() + static_cast<std::ptrdiff_t>(c * stride));
  }
  table_.resize(stride * stride);
  std::fill(table_.begin() + static_cast<std::ptrdiff_t>(count * stride), table_.end(), CAP);
  table_.shrink_to_fit();
  cells_ = count;
  stride_ = stride;
  component_ = std::move(component);
}

template <class T, class V>
const V* RegretDistances<T, V>::spread(const V* toward_cell, std::vector<V>& out) const {
  out.resize(static_cast<std::size_t>(nodes_));
  for (int k = 0; k < nodes_; k++) out[static_cast<std::size_t>(k)] = toward_cell[component_[k]];
  return out.data();
}

template <class T, class V>
void RegretDistances<T, V>::settle_every_target(int threads) {
  if (settled_) return;
  blocked_closure(table_.data(), stride_, exact_min_plus_kernel<V>(), threads);
  settled_ = true;
}

template <class T, class V>
int RegretDistances<T, V>::targets_at_cap() const {
  std::vector<char> cell_at_cap(static_cast<std::size_t>(cells_));
  for (int t = 0; t < cells_; t++) cell_at_cap[static_cast<std::size_t>(t)] = std::find(row(t), row(t) + cells_, CAP) != row(t) + cells_;
  int at_cap = 0;
  for (int t = 0; t < rows_; t++) at_cap += cell_at_cap[static_cast<std::size_t>(cell_of(t))];
  return at_cap;
}

template <class T, class V>
const V* RegretDistances<T, V>::toward(int target, std::optional<std::int64_t> limit, Work& work) const {
  if (target < 0 || target >= rows_) throw std::invalid_argument("RegretDistances: row outside the matrix");
  const int cell = cell_of(target);
  if (settled_) return component_.empty() ? row(cell) : spread(row(cell), work.distance);
  const int n = cells_;
  work.distance.resize(static_cast<std::size_t>(nodes_));
  work.key.resize(static_cast<std::size_t>(nodes_));
  V* distance = work.distance.data();
  V* key = work.key.data();
  constexpr V DONE = std::numeric_limits<V>::max();
  const V* into_target = row(cell);
  for (int k = 0; k < n; k++) distance[k] = key[k] = into_target[k];
  distance[cell] = 0;
  key[cell] = DONE;
  // Nodes are settled while their distance stays below this.
  const V stop = limit && *limit < CAP ? static_cast<V>(*limit + 1) : CAP;
  static const DenseSearch<V> search = dense_search<V>();
  search(distance, key, table_.data(), stride_, n, stop);
  // What is still open lies at or beyond the stop.
  for (int k = 0; k < n; k++) {
    if (key[k] != DONE) distance[k] = CAP;
  }
  return component_.empty() ? distance : spread(distance, work.key);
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
