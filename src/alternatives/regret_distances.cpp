#include "regret_distances.h"

#include "blocked_closure.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

namespace coopt {
namespace {

// min(x, DISTANCE_CAP) of an x >= 0 in T.
template <class T>
std::int64_t capped(const T& x) {
  static const T cap = T(DISTANCE_CAP);
  if (!(x < cap)) return DISTANCE_CAP;
  if constexpr (is_wide_integer<T>::value) {
    return static_cast<std::int64_t>(x.limb(0));
  } else {
    return static_cast<std::int64_t>(x);
  }
}

}  // namespace

template <class T>
RegretDistances<T>::RegretDistances(const T* costs, int rows, int columns,
                                    const AssignmentSolution<T>& solution, int threads)
    : rows_(rows),
      nodes_(rows + (rows < columns ? 1 : 0)),
      stride_((static_cast<std::size_t>(nodes_) + COLUMN_TILE - 1) / COLUMN_TILE * COLUMN_TILE),
      table_(stride_ * stride_, DISTANCE_CAP) {
  const std::vector<int>& column_of_row = solution.column_of_row;
  if (rows < 0 || columns < rows || static_cast<int>(column_of_row.size()) != rows ||
      static_cast<int>(solution.u.size()) != rows || static_cast<int>(solution.v.size()) != columns) {
    throw std::invalid_argument("RegretDistances needs an assignment of every row and its duals");
  }
  const T* v = solution.v.data();
  std::vector<char> held(static_cast<std::size_t>(columns), 0);
  for (int k = 0; k < rows; k++) held[column_of_row[k]] = 1;
  const bool wide = nodes_ > rows;
  // Row k's arcs go down column k of the table; blocks of COLUMN_TILE rows
  // per task, so that no two threads write one cache line.
  const int tasks = (rows + COLUMN_TILE - 1) / COLUMN_TILE;
  share_out(tasks, threads, [&](int task) {
    const int low = task * COLUMN_TILE;
    const int high = std::min(rows, low + COLUMN_TILE);
    for (int k = low; k < high; k++) {
      const T* c = costs + static_cast<std::size_t>(k) * static_cast<std::size_t>(columns);
      const T u = solution.u[k];
      // k -> l: row k moves into a_l.
      for (int l = 0; l < rows; l++) {
        const int a = column_of_row[l];
        row(l)[k] = capped(c[a] - u - v[a]);
      }
      row(k)[k] = 0;
      if (!wide) continue;
      // k -> Z: row k moves into its best unheld column.
      std::optional<T> best;
      for (int f = 0; f < columns; f++) {
        if (held[f]) continue;
        const T r = c[f] - u - v[f];
        if (!best || r < *best) best = r;
      }
      row(unheld_node())[k] = capped(*best);
    }
  });
  if (wide) {
    // Z -> l: a_l is left vacant, its row l moves on.
    std::int64_t* into_z = table_.data() + static_cast<std::size_t>(unheld_node());
    for (int l = 0; l < rows; l++) into_z[static_cast<std::size_t>(l) * stride_] = capped(T(0) - v[column_of_row[l]]);
    row(unheld_node())[unheld_node()] = 0;
  }
}

template <class T>
void RegretDistances<T>::settle_every_target(int threads) {
  if (settled_) return;
  blocked_closure(table_.data(), stride_, min_plus_kernel(), threads);
  settled_ = true;
}

template <class T>
const std::int64_t* RegretDistances<T>::toward(int target, std::optional<std::int64_t> limit,
                                               Work& work) const {
  if (target < 0 || target >= rows_) throw std::invalid_argument("RegretDistances: row outside the matrix");
  if (settled_) return row(target);
  const int n = nodes_;
  work.distance.resize(static_cast<std::size_t>(n));
  work.key.resize(static_cast<std::size_t>(n));
  std::int64_t* distance = work.distance.data();
  std::int64_t* key = work.key.data();
  constexpr std::int64_t DONE = std::numeric_limits<std::int64_t>::max();
  const std::int64_t* into_target = row(target);
  for (int k = 0; k < n; k++) distance[k] = key[k] = into_target[k];
  distance[target] = 0;
  key[target] = DONE;
  // Nodes are settled while their distance stays below this.
  const std::int64_t stop = limit && *limit < DISTANCE_CAP ? *limit + 1 : DISTANCE_CAP;
  for (;;) {
    int next = 0;
    for (int k = 1; k < n; k++) {
      if (key[k] < key[next]) next = k;
    }
    const std::int64_t here = key[next];
    if (here >= stop) break;
    key[next] = DONE;
    // Relax the arcs into next; a settled node's distance is at most here,
    // so only open nodes change (and their keys with them).
    const std::int64_t* arcs = row(next);
    for (int k = 0; k < n; k++) {
      const std::int64_t through = here + arcs[k];
      const bool shorter = through < distance[k];
      distance[k] = shorter ? through : distance[k];
      key[k] = shorter ? through : key[k];
    }
  }
  // What is still open lies at or beyond the stop.
  for (int k = 0; k < n; k++) {
    if (key[k] != DONE) distance[k] = DISTANCE_CAP;
  }
  return distance;
}

template class RegretDistances<std::int64_t>;
template class RegretDistances<__int128>;
template class RegretDistances<Int256>;
template class RegretDistances<Int1024>;
template class RegretDistances<Int3072>;

}  // namespace coopt
