#include "dense_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "cpu_features.h"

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

// The loop, inlined into each version so that each is vectorized for its
// own instruction set.
template <class V>
__attribute__((always_inline)) inline void search_loop(V* distance, V* key, const V* table, std::size_t stride,
                                                       int n, V stop) {
  constexpr V DONE = std::numeric_limits<V>::max();
  constexpr int BLOCK = 64;
  using Order = decltype(key_order(DONE));
  Order order = key_order(DONE);
  for (int k = 0; k < n; k++) order = std::min(order, key_order(key[k]));
  V least = std::bit_cast<V>(order);
  while (least < stop) {
    // The first node at the least key: blocks of keys compared whole, then
    // the block that holds it one key at a time.
    int next = 0;
    for (; next + BLOCK <= n; next += BLOCK) {
      int hits = 0;
      for (int k = next; k < next + BLOCK; k++) hits += key[k] == least ? 1 : 0;
      if (hits != 0) break;
    }
    while (key[next] != least) next++;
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

template DenseSearch<std::int16_t> dense_search<std::int16_t>();
template DenseSearch<std::int32_t> dense_search<std::int32_t>();
template DenseSearch<std::int64_t> dense_search<std::int64_t>();
template DenseSearch<double> dense_search<double>();
template DenseSearch<std::int16_t> baseline_dense_search<std::int16_t>();
template DenseSearch<std::int32_t> baseline_dense_search<std::int32_t>();
template DenseSearch<std::int64_t> baseline_dense_search<std::int64_t>();
template DenseSearch<double> baseline_dense_search<double>();

}  // namespace coopt
