// All-pairs shortest paths in place on a dense table, by blocks: for each
// diagonal block K in turn, Floyd-Warshall inside K (one intermediate node
// at a time), then K's row panel and column panel through the closed block,
// then every other block through K's panels, the min-plus kernel of
// min_plus.h doing each product.
//
//   table[r * stride + c]: the arc (then the distance) of the pair (r, c)
//   in whichever orientation the caller keeps, 0 on the diagonal;
//   stride a multiple of COLUMN_TILE, every value >= 0.
//
// Each panel is first copied, so that no product reads what it writes:
// every value is then one rounded sum more than the values it is made of,
// and a value of the table has passed through at most
//     closure_depth(stride) = stride + 2 * (number of blocks)
// roundings (K's closure adds |K|, the panels one, the rest one more),
// which bounds the rounding error of the double pass (rounded_distances.h).
// With integers the order of the steps does not matter at all. The rest
// is shared out over threads one block row per task; no two tasks write
// one value, and each reads only what no task of its step writes.
#ifndef COOPT_BLOCKED_CLOSURE_H
#define COOPT_BLOCKED_CLOSURE_H

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "min_plus.h"

namespace coopt {

// The edge of a diagonal block; three blocks of it (the product's two
// operands and its result) stay in one core's second-level cache.
constexpr int CLOSURE_BLOCK = 128;

inline int closure_depth(std::size_t stride) {
  const int blocks = static_cast<int>((stride + CLOSURE_BLOCK - 1) / CLOSURE_BLOCK);
  return static_cast<int>(stride) + 2 * blocks;
}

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

template <class V>
void blocked_closure(V* table, std::size_t stride, MinPlusKernelOf<V> kernel, int threads) {
  const int n = static_cast<int>(stride);
  const int blocks = (n + CLOSURE_BLOCK - 1) / CLOSURE_BLOCK;
  const auto low_of = [](int b) { return b * CLOSURE_BLOCK; };
  const auto size_of = [&](int b) { return std::min(CLOSURE_BLOCK, n - b * CLOSURE_BLOCK); };
  const auto at = [&](int r, int c) {
    return table + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c);
  };
  // The copies of K's row panel (K's rows, the table's stride) and column
  // panel (K's columns, rows of CLOSURE_BLOCK values).
  std::vector<V> row_panel(static_cast<std::size_t>(CLOSURE_BLOCK) * stride);
  std::vector<V> column_panel(stride * static_cast<std::size_t>(CLOSURE_BLOCK));
  const std::size_t panel_stride = static_cast<std::size_t>(CLOSURE_BLOCK);
  for (int kb = 0; kb < blocks; kb++) {
    const int k0 = low_of(kb);
    const int ks = size_of(kb);
    V* diagonal = at(k0, k0);
    for (int k = 0; k < ks; k++) {
      // Row and column k stay as they are (the diagonal is 0).
      kernel(diagonal, stride, diagonal + k, stride, diagonal + static_cast<std::size_t>(k) * stride, stride, ks,
             ks, 1);
    }
    std::copy(at(k0, 0), at(k0, 0) + static_cast<std::size_t>(ks) * stride, row_panel.begin());
    for (int r = 0; r < n; r++) {
      std::copy(at(r, k0), at(r, k0) + ks, column_panel.begin() + static_cast<std::ptrdiff_t>(r * panel_stride));
    }
    // Task b < blocks: row panel block b; blocks + b: column panel block b.
    share_out(2 * blocks, threads, [&](int task) {
      const int b = task % blocks;
      if (b == kb) return;
      const int b0 = low_of(b);
      const int bs = size_of(b);
      if (task < blocks) {
        kernel(at(k0, b0), stride, diagonal, stride, row_panel.data() + b0, stride, ks, bs, ks);
      } else {
        kernel(at(b0, k0), stride, column_panel.data() + static_cast<std::size_t>(b0) * panel_stride,
               panel_stride, diagonal, stride, bs, ks, ks);
      }
    });
    // Task 2 * ib + h: the blocks of block row ib in half h of the block
    // columns (on two threads each takes half of every block row, so the
    // shares stay even whichever rows K and the short last block are).
    const int half = (blocks + 1) / 2;
    share_out(2 * blocks, threads, [&](int task) {
      const int ib = task / 2;
      if (ib == kb) return;
      const int i0 = low_of(ib);
      const int is = size_of(ib);
      for (int jb = task % 2 * half; jb < std::min(blocks, (task % 2 + 1) * half); jb++) {
        if (jb == kb) continue;
        kernel(at(i0, low_of(jb)), stride, at(i0, k0), stride, at(k0, low_of(jb)), stride, is, size_of(jb), ks);
      }
    });
  }
}

}  // namespace coopt

#endif
