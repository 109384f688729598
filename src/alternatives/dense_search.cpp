#include "dense_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "cpu_features.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace coopt {
namespace {

// The order of keys as integers the compiler takes a least of in vectors:
// the keys themselves, or for doubles (never negative, never -0: sums of
// values >= 0 from +0) their bits, which order them alike.
template <class V>
inline auto key_order(V key) {
  if constexpr (std::is_same_v<V, double>) {
    return std::bit_cast<std::int64_t>(key);
  } else {
    return key;
  }
}

// The first node whose key is least: blocks of keys compared whole, then
// the block that holds it one key at a time.
template <class V>
__attribute__((always_inline)) inline int first_at_least(const V* key, int n, V least) {
  constexpr int BLOCK = 64;
  int next = 0;
  for (; next + BLOCK <= n; next += BLOCK) {
    int hits = 0;
    for (int k = next; k < next + BLOCK; k++) hits += key[k] == least ? 1 : 0;
    if (hits != 0) break;
  }
  while (key[next] != least) next++;
  return next;
}

// The loop, inlined into each version so that each is vectorized for its
// own instruction set.
template <class V>
__attribute__((always_inline)) inline void search_loop(V* distance, V* key, const V* table, std::size_t stride,
                                                       int n, V stop) {
  constexpr V DONE = std::numeric_limits<V>::max();
  using Order = decltype(key_order(DONE));
  Order order = key_order(DONE);
  for (int k = 0; k < n; k++) order = std::min(order, key_order(key[k]));
  V least = std::bit_cast<V>(order);
  while (least < stop) {
    const int next = first_at_least(key, n, least);
    const V here = least;
    key[next] = DONE;
    // Relax the arcs into next; a settled node's distance is at most here,
    // so only open nodes change (and their keys with them). The least key
    // left is found on the way.
    const V* arcs = table + static_cast<std::size_t>(next) * stride;
    order = key_order(DONE);
    for (int k = 0; k < n; k++) {
      const V through = static_cast<V>(here + arcs[k]);  // at most twice the cap
      const bool shorter = through < distance[k];
      distance[k] = shorter ? through : distance[k];
      key[k] = shorter ? through : key[k];
      order = std::min(order, key_order(key[k]));
    }
    least = std::bit_cast<V>(order);
  }
}

// The runner-up search (dense_search.h) on arcs in A.
template <class A>
__attribute__((always_inline)) inline void runner_up_loop(double* distance, double* key, double* second,
                                                          double* first, const A* table, std::size_t stride,
                                                          int n) {
  constexpr double DONE = std::numeric_limits<double>::max();
  std::int64_t order = key_order(DONE);
  for (int k = 0; k < n; k++) order = std::min(order, key_order(key[k]));
  double least = std::bit_cast<double>(order);
  // Every key is finite (the arcs to the target are), so every node is
  // settled. Invariant: distance[k] <= second[k].
  while (least < DONE) {
    const int next = first_at_least(key, n, least);
    const double here = least;
    const double candidate = static_cast<double>(next);
    key[next] = DONE;
    // Every node takes next's offer: as its distance when shorter (the old
    // distance becoming its runner-up), else as a runner-up. A settled
    // node's distance is at most here, so it never takes one as distance.
    const A* arcs = table + static_cast<std::size_t>(next) * stride;
    order = key_order(DONE);
    for (int k = 0; k < n; k++) {
      const double through = here + static_cast<double>(arcs[k]);
      const bool shorter = through < distance[k];
      second[k] = shorter ? distance[k] : std::min(second[k], through);
      first[k] = shorter ? candidate : first[k];
      distance[k] = shorter ? through : distance[k];
      key[k] = shorter ? through : key[k];
      order = std::min(order, key_order(key[k]));
    }
    least = std::bit_cast<double>(order);
  }
}

template <class A>
void runner_up_baseline(double* distance, double* key, double* second, double* first, const A* table,
                        std::size_t stride, int n) {
  runner_up_loop(distance, key, second, first, table, stride, n);
}

template <class V>
void search_baseline(V* distance, V* key, const V* table, std::size_t stride, int n, V stop) {
  search_loop(distance, key, table, stride, n, stop);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class V>
__attribute__((target("avx2"))) void search_avx2(V* distance, V* key, const V* table, std::size_t stride, int n,
                                                 V stop) {
  search_loop(distance, key, table, stride, n, stop);
}

// One offer to node k, as the loop above takes it.
__attribute__((always_inline)) inline void take_offer(int k, double through, double candidate, double* distance,
                                                      double* key, double* second, double* first) {
  const bool shorter = through < distance[k];
  second[k] = shorter ? distance[k] : std::min(second[k], through);
  if (shorter) {
    first[k] = candidate;
    distance[k] = through;
    key[k] = through;
  }
}

__attribute__((target("avx2"), always_inline)) inline __m256d four_arcs(const float* arcs) {
  return _mm256_cvtps_pd(_mm_loadu_ps(arcs));
}
__attribute__((target("avx2"), always_inline)) inline __m256d four_arcs(const double* arcs) {
  return _mm256_loadu_pd(arcs);
}

// The offers of nodes from..from+3: compared at once with their
// runners-up, taken one by one where one changes something; lowest takes
// their keys.
template <class A>
__attribute__((target("avx2"), always_inline)) inline void four_offers(int from, const A* arcs, __m256d via,
                                                                       double candidate, double* distance,
                                                                       double* key, double* second, double* first,
                                                                       __m256d& lowest) {
  const __m256d through = _mm256_add_pd(four_arcs(arcs + from), via);
  const __m256d changes = _mm256_cmp_pd(through, _mm256_loadu_pd(second + from), _CMP_LT_OQ);
  if (_mm256_movemask_pd(changes) != 0) {
    alignas(32) double offers[4];
    _mm256_store_pd(offers, through);
    for (int q = 0; q < 4; q++) take_offer(from + q, offers[q], candidate, distance, key, second, first);
  }
  lowest = _mm256_min_pd(lowest, _mm256_loadu_pd(key + from));
}

// The loop above with the common case made cheap: an offer at least a
// node's runner-up (itself at least its distance) changes nothing, and
// after the first few nodes nearly every offer is one. Four offers are
// compared at once and only those that change something are taken, one
// by one as the loop takes them; the least key is the least as doubles
// (keys are >= 0 and never -0, so it is the same as by bits). The same
// values as the loop, the same sums, in the same order.
template <class A>
__attribute__((target("avx2"))) void runner_up_avx2(double* distance, double* key, double* second, double* first,
                                                    const A* table, std::size_t stride, int n) {
  constexpr double DONE = std::numeric_limits<double>::max();
  double least = DONE;
  for (int k = 0; k < n; k++) least = std::min(least, key[k]);
  while (least < DONE) {
    const int next = first_at_least(key, n, least);
    const double here = least;
    const double candidate = static_cast<double>(next);
    key[next] = DONE;
    const A* arcs = table + static_cast<std::size_t>(next) * stride;
    const __m256d via = _mm256_set1_pd(here);
    __m256d lowest = _mm256_set1_pd(DONE);
    // The row's two halves side by side: two streams from memory keep
    // more of it on the way at once than one does.
    const int half = n / 8 * 4;
    for (int k = 0; k < half; k += 4) {
      four_offers(k, arcs, via, candidate, distance, key, second, first, lowest);
      four_offers(half + k, arcs, via, candidate, distance, key, second, first, lowest);
    }
    int k = 2 * half;
    for (; k + 4 <= n; k += 4) four_offers(k, arcs, via, candidate, distance, key, second, first, lowest);
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, lowest);
    least = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    for (; k < n; k++) {
      take_offer(k, here + static_cast<double>(arcs[k]), candidate, distance, key, second, first);
      least = std::min(least, key[k]);
    }
  }
}
#endif

}  // namespace

template <class V>
DenseSearch<V> dense_search() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpu_features().avx2) return search_avx2<V>;
#endif
  return search_baseline<V>;
}

template <class V>
DenseSearch<V> baseline_dense_search() {
  return search_baseline<V>;
}

template <class A>
RunnerUpSearch<A> runner_up_search() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpu_features().avx2) return runner_up_avx2<A>;
#endif
  return runner_up_baseline<A>;
}

template <class A>
RunnerUpSearch<A> baseline_runner_up_search() {
  return runner_up_baseline<A>;
}

template RunnerUpSearch<float> runner_up_search<float>();
template RunnerUpSearch<double> runner_up_search<double>();
template RunnerUpSearch<float> baseline_runner_up_search<float>();
template RunnerUpSearch<double> baseline_runner_up_search<double>();
template DenseSearch<std::int16_t> dense_search<std::int16_t>();
template DenseSearch<std::int32_t> dense_search<std::int32_t>();
template DenseSearch<std::int64_t> dense_search<std::int64_t>();
template DenseSearch<std::int16_t> baseline_dense_search<std::int16_t>();
template DenseSearch<std::int32_t> baseline_dense_search<std::int32_t>();
template DenseSearch<std::int64_t> baseline_dense_search<std::int64_t>();

}  // namespace coopt
