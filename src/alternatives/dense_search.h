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
//
// The same search in doubles keeping each node's runner-up
// (rounded_distances.h), over a table of arcs in A (float or double):
//
//   coopt::runner_up_search<float>()(distance, key, second, first, table, stride, n);
//
//   table as above, every arc >= 0 or +inf (+inf on the diagonal), every
//   distance and key starting at the arc to the target, which starts at
//   distance 0 and key DONE (the largest finite double); second[k] starts
//   at +inf and first[k] at the target. Every node is settled in order of
//   distance, and each node l settled offers every node k the sum
//   s(k, l) = fl(D^(l) + w(k, l)), rounded once (the target's offers are
//   its arcs, the starting distances). On return distance[k] is the least
//   offer k had, first[k] the first node to make it, and second[k] the
//   least of the other offers: the least rounded evaluation of a walk to
//   the target, and how near its runner-up came (an offer from a node
//   settled after k is at least D^(k), so it can only be a runner-up).
//   The same for either version: one rounding per sum, in the same order.
//
// Two versions of each loop, chosen once by the processor's features: the
// compiler's vectors for AVX2 (sixteen 16-bit lanes) and for the baseline.
#ifndef COOPT_DENSE_SEARCH_H
#define COOPT_DENSE_SEARCH_H

#include <cstddef>
#include <cstdint>

namespace coopt {

template <class V>
using DenseSearch = void (*)(V* distance, V* key, const V* table, std::size_t stride, int n, V stop);

// V: std::int16_t, std::int32_t or std::int64_t.
template <class V>
DenseSearch<V> dense_search();
// The baseline version, for tests to compare with.
template <class V>
DenseSearch<V> baseline_dense_search();

template <class A>
using RunnerUpSearch = void (*)(double* distance, double* key, double* second, double* first, const A* table,
                                std::size_t stride, int n);
// A: float or double.
template <class A>
RunnerUpSearch<A> runner_up_search();
template <class A>
RunnerUpSearch<A> baseline_runner_up_search();

}  // namespace coopt

#endif
