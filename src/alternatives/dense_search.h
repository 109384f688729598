// One dense Dijkstra toward a target on a table of integer arcs: the
// inner loop of RegretDistances::toward (regret_distances.h), in whole
// vectors.
//
//   coopt::dense_search<std::int16_t>()(distance, key, table, stride, n, stop);
//
// Contract
//   table[l * stride + k]: the arc k -> l, in [0, cap] with 2 * cap below
//   the largest V; distance[k] and key[k] start at the arc k -> target
//   (distance 0 and key DONE = the largest V at the target, which is then
//   settled). Nodes are settled in order of distance while the least key
//   is below stop (at most cap): each relaxes the arcs into it, and its key
//   becomes DONE. On return key[k] == DONE exactly for the settled nodes,
//   whose distance is exact; the others hold a distance at least stop.
//   Among equal keys the first node is settled first; the distances do
//   not depend on that order (integers).
//   On doubles (rounded_distances.h) the arcs are >= 0 or +inf, every key
//   is finite, DONE is the largest finite double and stop DONE: each sum
//   is rounded once, and each distance is the least rounded evaluation
//   fl(w + fl(w' + ...)) of a walk to the target, the same for either
//   version (one rounding per sum, in the same order).
//
// Two versions of one loop, chosen once by the processor's features: the
// compiler's vectors for AVX2 (sixteen 16-bit lanes) and for the baseline.
#ifndef COOPT_DENSE_SEARCH_H
#define COOPT_DENSE_SEARCH_H

#include <cstddef>
#include <cstdint>

namespace coopt {

template <class V>
using DenseSearch = void (*)(V* distance, V* key, const V* table, std::size_t stride, int n, V stop);

// V: std::int16_t, std::int32_t, std::int64_t or double.
template <class V>
DenseSearch<V> dense_search();
// The baseline version, for tests to compare with.
template <class V>
DenseSearch<V> baseline_dense_search();

}  // namespace coopt

#endif
