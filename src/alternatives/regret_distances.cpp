#include "regret_distances.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

namespace coopt {
namespace {

// The edge of a diagonal block; three blocks of it (the product's two
// operands and its result) stay in one core's second-level cache.
constexpr int BLOCK = 128;

// Tasks 0..count-1, task t on thread t % threads (the caller's thread
// takes the first share).
template <class F>
void share_out(int count, int threads, const F& task) {
  threads = std::max(1, std::min(threads, count));
  const auto run = [&](int first) {
    for (int t = first; t < count; t += threads) task(t);
  };
  std::vector<std::thread> helpers;
  for (int h = 1; h < threads; h++) helpers.emplace_back(run, h);
  run(0);
  for (std::thread& helper : helpers) helper.join();
}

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

// Floyd-Warshall inside one diagonal block, one intermediate node at a
// time: the kernel at depth 1 with a = column k, b = row k of the block
// (which it leaves as they are, the diagonal being 0).
template <class T>
void RegretDistances<T>::close_diagonal_block(int low, int size) {
  const MinPlusKernel kernel = min_plus_kernel();
  std::int64_t* block = row(low) + low;
  for (int k = 0; k < size; k++) {
    kernel(block, block + k, block + static_cast<std::size_t>(k) * stride_, stride_, size, size, 1);
  }
}

template <class T>
void RegretDistances<T>::settle_every_target(int threads) {
  if (settled_) return;
  const MinPlusKernel kernel = min_plus_kernel();
  const int n = static_cast<int>(stride_);
  const int blocks = (n + BLOCK - 1) / BLOCK;
  const auto low_of = [](int b) { return b * BLOCK; };
  const auto size_of = [&](int b) { return std::min(BLOCK, n - b * BLOCK); };
  std::int64_t* d = table_.data();
  const auto at = [&](int r, int c) { return d + static_cast<std::size_t>(r) * stride_ + static_cast<std::size_t>(c); };
  for (int kb = 0; kb < blocks; kb++) {
    const int k0 = low_of(kb);
    const int ks = size_of(kb);
    close_diagonal_block(k0, ks);
    // The block's row panel (paths that start in the block) and column
    // panel (paths that end in it), through the closed block: task b < blocks
    // is row panel block b, task blocks + b column panel block b.
    share_out(2 * blocks, threads, [&](int task) {
      const int b = task % blocks;
      if (b == kb) return;
      const int b0 = low_of(b);
      const int bs = size_of(b);
      if (task < blocks) {
        kernel(at(k0, b0), at(k0, k0), at(k0, b0), stride_, ks, bs, ks);
      } else {
        kernel(at(b0, k0), at(b0, k0), at(k0, k0), stride_, bs, ks, ks);
      }
    });
    // Everything else, through the block: one block row per task.
    share_out(blocks, threads, [&](int ib) {
      if (ib == kb) return;
      const int i0 = low_of(ib);
      const int is = size_of(ib);
      for (int jb = 0; jb < blocks; jb++) {
        if (jb == kb) continue;
        kernel(at(i0, low_of(jb)), at(i0, k0), at(k0, low_of(jb)), stride_, is, size_of(jb), ks);
      }
    });
  }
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
