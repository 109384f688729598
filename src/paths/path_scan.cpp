// The plain loops state the steps; the vector kernels do the same a vector
// at a time, in one of two families chosen at run time: the Wide one on
// 512-bit vectors (AVX-512) and, without AVX-512, the Narrow one on 256-bit
// vectors (AVX2). Each has the four kernels: the path scan, the two least,
// the lowering of the column minima and the least column.
// The scans relax under a mask (lanes whose h is not below d keep d and
// pred), keep two running minima per lane (every column, and the unheld
// ones only) and stop at the first vector holding an unheld column at
// dmin. The column is then found by a second pass over d: the first at the
// least distance, and unheld when an unheld column reaches it. Ties resolve
// as in the plain loop, so either gives the same search.
// The Wide kernels mask the last columns; the Narrow ones take whole
// vectors only and the last n % LANES columns by the plain step, in order,
// and below one vector of columns run the plain loop.
#include "path_scan.h"

#include <type_traits>

#include "cpu_features.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define COOPT_SCAN_AVX512 1
#endif

namespace coopt {

template <class T>
int scan_row_plain(const T* c, const T* v, T* d, int* pred, const int* y, int n, T base,
                   int row, T dmin, T& least) {
  int best = -1;
  T best_d = ScanMarks<T>::finished_distance;
  bool best_unheld = false;
  for (int j = 0; j < n; j++) {
    const T h = c[j] - v[j] - base;
    T dj = d[j];
    if (h < dj) {
      dj = h;
      d[j] = h;
      pred[j] = row;
    }
    const bool unheld = y[j] < 0;
    if (unheld && dj == dmin) {
      least = dj;
      return j;
    }
    if (dj < best_d || (dj == best_d && unheld && !best_unheld)) {
      best = j;
      best_d = dj;
      best_unheld = unheld;
    }
  }
  least = best_d;
  return best;
}

namespace {

#ifdef COOPT_SCAN_AVX512

// The two least of the lanes' (value, column) pairs in (value, column)
// order, pairs at column -1 (a lane that met no second column) left out;
// at least two pairs are real.
template <class T>
TwoLeast<T> two_least_of_lanes(const T* values, const int* columns, int count) {
  const auto before = [&](int a, int b) {  // pair a ahead of pair b
    return b < 0 || values[a] < values[b] || (values[a] == values[b] && columns[a] < columns[b]);
  };
  int first = -1, second = -1;
  for (int k = 0; k < count; k++) {
    if (columns[k] < 0) continue;
    if (before(k, first)) {
      second = first;
      first = k;
    } else if (before(k, second)) {
      second = k;
    }
  }
  return {values[first], columns[first], values[second], columns[second]};
}

bool wide_vectors() { return cpu_features().avx512f; }

// The least lane (GCC 12's own reductions draw -Wmaybe-uninitialized).
// Compiled for AVX-512 like its callers: a vector argument passed from
// such code to plain code would not be where the callee looks for it.
template <class T, class Vector>
__attribute__((target("avx512f"), always_inline)) inline T least_lane(Vector x) {
  T lanes[sizeof(Vector) / sizeof(T)];
  __builtin_memcpy(lanes, &x, sizeof(Vector));
  T least = lanes[0];
  for (const T lane : lanes) least = lane < least ? lane : least;
  return least;
}

// Lanes 0..count-1 of a vector of `lanes`.
inline unsigned live_lanes(int count, int lanes) {
  return count >= lanes ? (lanes == 16 ? 0xFFFFu : 0xFFu) : (1u << count) - 1u;
}

// The kernels below for either type, through these.
struct WideDouble {
  using T = double;
  using Vector = __m512d;
  using Mask = __mmask8;
  static constexpr int LANES = 8;
};
struct WideInt32 {
  using T = std::int32_t;
  using Vector = __m512i;
  using Mask = __mmask16;
  static constexpr int LANES = 16;
};

__attribute__((target("avx512f"), always_inline)) inline __m512d load(const double* p, __mmask8 m,
                                                                       __m512d fill) {
  return _mm512_mask_loadu_pd(fill, m, p);
}
__attribute__((target("avx512f"), always_inline)) inline __m512i load(const std::int32_t* p,
                                                                       __mmask16 m, __m512i fill) {
  return _mm512_mask_loadu_epi32(fill, m, p);
}
__attribute__((target("avx512f"), always_inline)) inline __m512d broadcast(double x) {
  return _mm512_set1_pd(x);
}
__attribute__((target("avx512f"), always_inline)) inline __m512i broadcast(std::int32_t x) {
  return _mm512_set1_epi32(x);
}
__attribute__((target("avx512f"), always_inline)) inline __m512d minus(__m512d a, __m512d b) {
  return _mm512_sub_pd(a, b);
}
__attribute__((target("avx512f"), always_inline)) inline __m512i minus(__m512i a, __m512i b) {
  return _mm512_sub_epi32(a, b);
}
__attribute__((target("avx512f"), always_inline)) inline __mmask8 below(__mmask8 m, __m512d a,
                                                                         __m512d b) {
  return _mm512_mask_cmp_pd_mask(m, a, b, _CMP_LT_OQ);
}
__attribute__((target("avx512f"), always_inline)) inline __mmask16 below(__mmask16 m, __m512i a,
                                                                          __m512i b) {
  return _mm512_mask_cmplt_epi32_mask(m, a, b);
}
__attribute__((target("avx512f"), always_inline)) inline __m512d pick(__m512d a, __mmask8 m,
                                                                       __m512d b) {
  return _mm512_mask_mov_pd(a, m, b);
}
__attribute__((target("avx512f"), always_inline)) inline __m512i pick(__m512i a, __mmask16 m,
                                                                       __m512i b) {
  return _mm512_mask_mov_epi32(a, m, b);
}
__attribute__((target("avx512f"), always_inline)) inline void store(double* p, __mmask8 m,
                                                                     __m512d x) {
  _mm512_mask_storeu_pd(p, m, x);
}
__attribute__((target("avx512f"), always_inline)) inline void store(std::int32_t* p, __mmask16 m,
                                                                     __m512i x) {
  _mm512_mask_storeu_epi32(p, m, x);
}

__attribute__((target("avx512f"), always_inline)) inline __m512d load_or_zero(const double* p,
                                                                               __mmask8 m) {
  return _mm512_maskz_loadu_pd(m, p);
}
__attribute__((target("avx512f"), always_inline)) inline __m512i load_or_zero(const std::int32_t* p,
                                                                               __mmask16 m) {
  return _mm512_maskz_loadu_epi32(m, p);
}
__attribute__((target("avx512f"), always_inline)) inline __mmask8 equal(__mmask8 m, __m512d a,
                                                                         __m512d b) {
  return _mm512_mask_cmp_pd_mask(m, a, b, _CMP_EQ_OQ);
}
__attribute__((target("avx512f"), always_inline)) inline __mmask16 equal(__mmask16 m, __m512i a,
                                                                          __m512i b) {
  return _mm512_mask_cmpeq_epi32_mask(m, a, b);
}
// a where m is clear, min(a, b) where it is set.
__attribute__((target("avx512f"), always_inline)) inline __m512d least_under(__m512d a, __mmask8 m,
                                                                              __m512d b) {
  return _mm512_mask_min_pd(a, m, a, b);
}
__attribute__((target("avx512f"), always_inline)) inline __m512i least_under(__m512i a, __mmask16 m,
                                                                              __m512i b) {
  return _mm512_mask_min_epi32(a, m, a, b);
}

// The lanes of m whose column no row holds (y < 0); y holds one int per
// lane of either type.
template <class M>
__attribute__((target("avx512f"), always_inline)) inline M unheld_lanes(const int* y, M m) {
  return static_cast<M>(
      _mm512_mask_cmplt_epi32_mask(m, _mm512_maskz_loadu_epi32(m, y), _mm512_setzero_si512()));
}

// The first column with d == target, unheld when only_unheld.
template <class W>
__attribute__((target("avx512f"))) int first_at_wide(const typename W::T* d, const int* y, int n,
                                                     typename W::T target, bool only_unheld) {
  using M = typename W::Mask;
  constexpr int L = W::LANES;
  const typename W::Vector t = broadcast(target);
  for (int j = 0; j < n; j += L) {
    const M live = static_cast<M>(live_lanes(n - j, L));
    M at = equal(live, load_or_zero(d + j, live), t);
    if (only_unheld && at) at &= unheld_lanes(y + j, live);
    if (at) return j + __builtin_ctz(at);
  }
  return -1;
}

template <class W>
__attribute__((target("avx512f"))) int scan_wide(const typename W::T* c, const typename W::T* v,
                                                 typename W::T* d, int* pred, const int* y, int n,
                                                 typename W::T base, int row, typename W::T dmin,
                                                 typename W::T& least) {
  using T = typename W::T;
  using V = typename W::Vector;
  using M = typename W::Mask;
  constexpr int L = W::LANES;
  const V b = broadcast(base);
  const V at_dmin = broadcast(dmin);
  const V finished = broadcast(ScanMarks<T>::finished_distance);
  const __m512i row_vector = _mm512_set1_epi32(row);
  V least_all = finished;
  V least_unheld = finished;
  for (int j = 0; j < n; j += L) {
    const M live = static_cast<M>(live_lanes(n - j, L));
    const V h = minus(minus(load_or_zero(c + j, live), load_or_zero(v + j, live)), b);
    V dj = load(d + j, live, finished);
    const M lower = below(live, h, dj);
    dj = pick(dj, lower, h);
    store(d + j, lower, dj);
    _mm512_mask_storeu_epi32(pred + j, lower, row_vector);
    const M unheld = unheld_lanes(y + j, live);
    least_all = least_under(least_all, live, dj);
    least_unheld = least_under(least_unheld, unheld, dj);
    const M ends = equal(unheld, dj, at_dmin);
    if (ends) {
      least = dmin;
      return j + __builtin_ctz(ends);
    }
  }
  const T all = least_lane<T>(least_all);
  const T unheld = least_lane<T>(least_unheld);
  least = all;
  return first_at_wide<W>(d, y, n, all, unheld == all);
}

// Each lane keeps its two least (value, column) pairs; columns rise along
// a lane, so a later equal value never displaces an earlier one. The lanes'
// pairs are merged in (value, column) order at the end.
template <class W>
__attribute__((target("avx512f"))) TwoLeast<typename W::T> two_least_wide(const typename W::T* c,
                                                                           const typename W::T* v,
                                                                           int n) {
  using T = typename W::T;
  using V = typename W::Vector;
  using M = typename W::Mask;
  constexpr int L = W::LANES;
  const V none = broadcast(ScanMarks<T>::finished_distance);
  V least = none, next = none;
  __m512i least_at = _mm512_set1_epi32(-1), next_at = least_at;
  __m512i column = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i step = _mm512_set1_epi32(L);
  for (int j = 0; j < n; j += L) {
    const M live = static_cast<M>(live_lanes(n - j, L));
    const V zero = broadcast(T(0));
    const V h = minus(load(c + j, live, zero), load(v + j, live, zero));
    const M under_least = below(live, h, least);
    const M under_next = below(live, h, next);
    next = pick(pick(next, under_next, h), under_least, least);
    next_at = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(next_at, under_next, column), under_least,
                                    least_at);
    least = pick(least, under_least, h);
    least_at = _mm512_mask_mov_epi32(least_at, under_least, column);
    column = _mm512_add_epi32(column, step);
  }
  T values[2 * L];
  int columns[2 * L];
  store(values, static_cast<M>(~0u), least);
  store(values + L, static_cast<M>(~0u), next);
  _mm512_mask_storeu_epi32(columns, static_cast<__mmask16>(live_lanes(L, 16)), least_at);
  _mm512_mask_storeu_epi32(columns + L, static_cast<__mmask16>(live_lanes(L, 16)), next_at);
  return two_least_of_lanes(values, columns, 2 * L);
}

template <class W>
__attribute__((target("avx512f"))) typename W::T lower_column_minima_wide(
    const typename W::T* c, typename W::T* least, int* least_row, int row, int n) {
  using T = typename W::T;
  using V = typename W::Vector;
  using M = typename W::Mask;
  constexpr int L = W::LANES;
  const __m512i row_vector = _mm512_set1_epi32(row);
  V greatest = broadcast(c[0]);
  for (int j = 0; j < n; j += L) {
    const M live = static_cast<M>(live_lanes(n - j, L));
    const V x = load(c + j, live, broadcast(c[0]));
    const M lower = below(live, x, load(least + j, live, x));
    store(least + j, lower, x);
    _mm512_mask_storeu_epi32(least_row + j, lower, row_vector);
    greatest = pick(greatest, below(live, greatest, x), x);
  }
  T lanes[L];
  store(lanes, static_cast<M>(~0u), greatest);
  T most = lanes[0];
  for (const T lane : lanes) most = lane > most ? lane : most;
  return most;
}

// Each lane keeps its least value and its first column (later equals never
// displace it); the lanes merge in (value, column) order.
template <class W>
__attribute__((target("avx512f"))) int least_column_wide(const typename W::T* c, int n) {
  using T = typename W::T;
  using V = typename W::Vector;
  using M = typename W::Mask;
  constexpr int L = W::LANES;
  V least = broadcast(c[0]);
  __m512i least_at = _mm512_setzero_si512();
  __m512i column = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i step = _mm512_set1_epi32(L);
  for (int j = 0; j < n; j += L) {
    const M live = static_cast<M>(live_lanes(n - j, L));
    const V x = load(c + j, live, least);
    const M lower = below(live, x, least);
    least = pick(least, lower, x);
    least_at = _mm512_mask_mov_epi32(least_at, lower, column);
    column = _mm512_add_epi32(column, step);
  }
  T values[L];
  int columns[L];
  store(values, static_cast<M>(~0u), least);
  _mm512_mask_storeu_epi32(columns, static_cast<__mmask16>(live_lanes(L, 16)), least_at);
  int best = 0;
  for (int k = 1; k < L; k++) {
    if (values[k] < values[best] || (values[k] == values[best] && columns[k] < columns[best])) best = k;
  }
  return columns[best];
}

bool narrow_vectors() { return cpu_features().avx2; }

// The AVX2 kernels (processors without AVX-512): the same steps as the
// 512-bit ones on 256-bit vectors, with lane masks held as vectors (all
// ones in a lane where the condition holds). Full vectors only; the last
// n % LANES columns go through the plain step, in order, so every choice
// is still the first in column order, but for a row scan of 32-bit costs,
// where they take one masked vector (scan_tail): masked loads and stores
// of doubles cost more here than the plain step saves.
struct NarrowDouble {
  using T = double;
  using V = __m256d;
  static constexpr int LANES = 4;
  __attribute__((target("avx2"), always_inline)) static V load(const T* p) { return _mm256_loadu_pd(p); }
  __attribute__((target("avx2"), always_inline)) static void put(T* p, V x) { _mm256_storeu_pd(p, x); }
  __attribute__((target("avx2"), always_inline)) static V all(T x) { return _mm256_set1_pd(x); }
  __attribute__((target("avx2"), always_inline)) static V minus(V a, V b) { return _mm256_sub_pd(a, b); }
  __attribute__((target("avx2"), always_inline)) static V below(V a, V b) {
    return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
  }
  __attribute__((target("avx2"), always_inline)) static V equal(V a, V b) {
    return _mm256_cmp_pd(a, b, _CMP_EQ_OQ);
  }
  __attribute__((target("avx2"), always_inline)) static V both(V a, V b) { return _mm256_and_pd(a, b); }
  // a where m is clear, b where it is set.
  __attribute__((target("avx2"), always_inline)) static V pick(V a, V m, V b) {
    return _mm256_blendv_pd(a, b, m);
  }
  __attribute__((target("avx2"), always_inline)) static V least(V a, V b) { return _mm256_min_pd(a, b); }
  __attribute__((target("avx2"), always_inline)) static unsigned bits(V m) {
    return static_cast<unsigned>(_mm256_movemask_pd(m));
  }
  // Lanes whose column no row holds: one int of y per lane.
  __attribute__((target("avx2"), always_inline)) static V unheld(const int* y) {
    const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmplt_epi32(held, _mm_setzero_si128())));
  }
  // pred = row in the lanes of m (a blend and a whole store: masked stores
  // are slow on some processors).
  __attribute__((target("avx2"), always_inline)) static void mark(int* pred, V m, int row) {
    const __m256i halves = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(m),
                                                       _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    __m128i* at = reinterpret_cast<__m128i*>(pred);
    _mm_storeu_si128(at, _mm_blendv_epi8(_mm_loadu_si128(at), _mm_set1_epi32(row),
                                         _mm256_castsi256_si128(halves)));
  }
  // Column numbers, held in the lanes' own type (exact in doubles).
  __attribute__((target("avx2"), always_inline)) static V first_columns() {
    return _mm256_setr_pd(0, 1, 2, 3);
  }
  __attribute__((target("avx2"), always_inline)) static V columns_plus(V c, int k) {
    return _mm256_add_pd(c, _mm256_set1_pd(k));
  }
  __attribute__((target("avx2"), always_inline)) static void put_columns(int* out, V c) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(c));
  }
};

struct NarrowInt32 {
  using T = std::int32_t;
  using V = __m256i;
  static constexpr int LANES = 8;
  __attribute__((target("avx2"), always_inline)) static V load(const T* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  __attribute__((target("avx2"), always_inline)) static void put(T* p, V x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
  }
  __attribute__((target("avx2"), always_inline)) static V all(T x) { return _mm256_set1_epi32(x); }
  __attribute__((target("avx2"), always_inline)) static V minus(V a, V b) { return _mm256_sub_epi32(a, b); }
  __attribute__((target("avx2"), always_inline)) static V below(V a, V b) { return _mm256_cmpgt_epi32(b, a); }
  __attribute__((target("avx2"), always_inline)) static V equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  __attribute__((target("avx2"), always_inline)) static V both(V a, V b) { return _mm256_and_si256(a, b); }
  __attribute__((target("avx2"), always_inline)) static V pick(V a, V m, V b) {
    return _mm256_blendv_epi8(a, b, m);
  }
  __attribute__((target("avx2"), always_inline)) static V least(V a, V b) { return _mm256_min_epi32(a, b); }
  __attribute__((target("avx2"), always_inline)) static unsigned bits(V m) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
  }
  __attribute__((target("avx2"), always_inline)) static V unheld(const int* y) {
    return _mm256_cmpgt_epi32(_mm256_setzero_si256(), load(y));
  }
  __attribute__((target("avx2"), always_inline)) static void mark(int* pred, V m, int row) {
    __m256i* at = reinterpret_cast<__m256i*>(pred);
    _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), _mm256_set1_epi32(row), m));
  }
  __attribute__((target("avx2"), always_inline)) static V first_columns() {
    return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  }
  __attribute__((target("avx2"), always_inline)) static V columns_plus(V c, int k) {
    return _mm256_add_epi32(c, _mm256_set1_epi32(k));
  }
  __attribute__((target("avx2"), always_inline)) static void put_columns(int* out, V c) { put(out, c); }
  // The first count lanes (count < LANES) all ones, the rest 0.
  __attribute__((target("avx2"), always_inline)) static V live(int count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), first_columns());
  }
  // Lanes under live from p, the others 0; nothing past them is touched.
  __attribute__((target("avx2"), always_inline)) static V load_live(const int* p, V live) {
    return _mm256_maskload_epi32(p, live);
  }
  __attribute__((target("avx2"), always_inline)) static void put_live(int* p, V live, V x) {
    _mm256_maskstore_epi32(p, live, x);
  }
  __attribute__((target("avx2"), always_inline)) static V unheld_live(const int* y, V live) {
    return _mm256_cmpgt_epi32(_mm256_setzero_si256(), load_live(y, live));
  }
  __attribute__((target("avx2"), always_inline)) static void mark_live(int* pred, V m, int row) {
    put_live(pred, m, all(row));
  }
  // The least lane, by halving the vector three times.
  __attribute__((target("avx2"), always_inline)) static T least_lane(V x) {
    x = _mm256_min_epi32(x, _mm256_permute2x128_si256(x, x, 1));
    x = _mm256_min_epi32(x, _mm256_shuffle_epi32(x, 0x4E));
    x = _mm256_min_epi32(x, _mm256_shuffle_epi32(x, 0xB1));
    return _mm256_cvtsi256_si32(x);
  }
};

// The least lane.
template <class N>
__attribute__((target("avx2"), always_inline)) inline typename N::T least_lane_of(typename N::V x) {
  typename N::T lanes[N::LANES];
  N::put(lanes, x);
  typename N::T least = lanes[0];
  for (const typename N::T lane : lanes) least = lane < least ? lane : least;
  return least;
}

// The least lane: for integers by halving, else lane by lane.
template <class N>
__attribute__((target("avx2"), always_inline)) inline typename N::T least_of_lanes(typename N::V x) {
  if constexpr (std::is_same_v<N, NarrowInt32>) {
    return N::least_lane(x);
  } else {
    return least_lane_of<N>(x);
  }
}

// The last columns of a row, fewer than a vector, as one masked vector: the
// dead lanes keep the finished mark and lower nothing, so they weigh as
// finished columns (never the least: an unfinished column lies below the
// mark), and their y reads as 0, held, so they neither end the search nor
// count among the unheld. The pass chooses as the plain loop does, without
// its branches, which mispredict on most rows of a tiny matrix. Returns
// the column that ends the search, or -1 with the lanes' least distances,
// of all columns and of the unheld, in all and unheld.
template <class N>
__attribute__((target("avx2"))) inline int scan_tail(const typename N::T* c, const typename N::T* v,
                                                     typename N::T* d, int* pred, const int* y, int j,
                                                     int n, typename N::T base, int row, typename N::T dmin,
                                                     typename N::V least_all, typename N::V least_unheld,
                                                     typename N::T& all, typename N::T& unheld) {
  using V = typename N::V;
  const V live = N::live(n - j);
  const V h = N::minus(N::minus(N::load_live(c + j, live), N::load_live(v + j, live)), N::all(base));
  V dj = N::pick(N::all(ScanMarks<typename N::T>::finished_distance), live, N::load_live(d + j, live));
  const V lower = N::both(live, N::below(h, dj));
  dj = N::pick(dj, lower, h);
  N::put_live(d + j, live, dj);
  N::mark_live(pred + j, lower, row);
  const V unheld_lanes = N::unheld_live(y + j, live);
  least_all = N::least(least_all, dj);
  least_unheld = N::pick(least_unheld, unheld_lanes, N::least(least_unheld, dj));
  if (const unsigned ends = N::bits(N::both(unheld_lanes, N::equal(dj, N::all(dmin))))) {
    return j + __builtin_ctz(ends);
  }
  all = least_of_lanes<N>(least_all);
  unheld = least_of_lanes<N>(least_unheld);
  return -1;
}

// The first column with d == target, unheld when only_unheld.
template <class N>
__attribute__((target("avx2"))) int first_at_narrow(const typename N::T* d, const int* y, int n,
                                                    typename N::T target, bool only_unheld) {
  constexpr int L = N::LANES;
  const typename N::V t = N::all(target);
  int j = 0;
  for (; j + L <= n; j += L) {
    typename N::V at = N::equal(N::load(d + j), t);
    if (only_unheld) at = N::both(at, N::unheld(y + j));
    if (const unsigned found = N::bits(at)) return j + __builtin_ctz(found);
  }
  for (; j < n; j++) {
    if (d[j] == target && (!only_unheld || y[j] < 0)) return j;
  }
  return -1;
}

template <class N>
__attribute__((target("avx2"))) int scan_narrow(const typename N::T* c, const typename N::T* v,
                                                typename N::T* d, int* pred, const int* y, int n,
                                                typename N::T base, int row, typename N::T dmin,
                                                typename N::T& least) {
  using T = typename N::T;
  using V = typename N::V;
  constexpr int L = N::LANES;
  const V b = N::all(base);
  const V at_dmin = N::all(dmin);
  V least_all = N::all(ScanMarks<T>::finished_distance);
  V least_unheld = least_all;
  int j = 0;
  for (; j + L <= n; j += L) {
    const V h = N::minus(N::minus(N::load(c + j), N::load(v + j)), b);
    V dj = N::load(d + j);
    const V lower = N::below(h, dj);
    dj = N::pick(dj, lower, h);
    N::put(d + j, dj);
    N::mark(pred + j, lower, row);
    const V unheld = N::unheld(y + j);
    least_all = N::least(least_all, dj);
    least_unheld = N::pick(least_unheld, unheld, N::least(least_unheld, dj));
    if (const unsigned ends = N::bits(N::both(unheld, N::equal(dj, at_dmin)))) {
      const int end = j + __builtin_ctz(ends);
      least = d[end];
      return end;
    }
  }
  if constexpr (std::is_same_v<N, NarrowInt32>) {
    if (j < n) {
      T all;
      T unheld;
      const int end = scan_tail<N>(c, v, d, pred, y, j, n, base, row, dmin, least_all, least_unheld, all, unheld);
      const int best = end >= 0 ? end : first_at_narrow<N>(d, y, n, all, unheld == all);
      least = d[best];
      return best;
    }
  }
  T all = least_of_lanes<N>(least_all);
  T unheld = least_of_lanes<N>(least_unheld);
  for (; j < n; j++) {
    const T h = c[j] - v[j] - base;
    if (h < d[j]) {
      d[j] = h;
      pred[j] = row;
    }
    const bool free_column = y[j] < 0;
    if (free_column && d[j] == dmin) {
      least = d[j];
      return j;
    }
    all = d[j] < all ? d[j] : all;
    if (free_column) unheld = d[j] < unheld ? d[j] : unheld;
  }
  const int best = first_at_narrow<N>(d, y, n, all, unheld == all);
  least = d[best];
  return best;
}

// Each lane keeps its two least (value, column) pairs, the least taken
// from the first vector (so every lane holds a real column) and the next
// from none: the greatest value of T at column -1, which no h undercuts.
// Columns rise along a lane, so a later equal value never displaces an
// earlier one. The lanes merge in (value, column) order; the last columns
// then go through the plain step, which keeps that order. A lane's next
// left at none (its later values all at the greatest) is never the answer:
// the other lanes' first columns come before it at that value.
template <class N>
__attribute__((target("avx2"))) TwoLeast<typename N::T> two_least_narrow(const typename N::T* c,
                                                                         const typename N::T* v,
                                                                         int n) {
  using T = typename N::T;
  using V = typename N::V;
  constexpr int L = N::LANES;
  if (n < L) return two_least_plain(c, v, n);
  constexpr T greatest = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                              : std::numeric_limits<T>::max();
  V least = N::minus(N::load(c), N::load(v));
  V least_at = N::first_columns();
  V next = N::all(greatest);
  V next_at = N::all(T(-1));
  V column = least_at;
  int j = L;
  for (; j + L <= n; j += L) {
    column = N::columns_plus(column, L);
    const V h = N::minus(N::load(c + j), N::load(v + j));
    const V under_least = N::below(h, least);
    const V under_next = N::below(h, next);
    next = N::pick(N::pick(next, under_next, h), under_least, least);
    next_at = N::pick(N::pick(next_at, under_next, column), under_least, least_at);
    least = N::pick(least, under_least, h);
    least_at = N::pick(least_at, under_least, column);
  }
  T values[2 * L];
  int columns[2 * L];
  N::put(values, least);
  N::put(values + L, next);
  N::put_columns(columns, least_at);
  N::put_columns(columns + L, next_at);
  TwoLeast<T> t = two_least_of_lanes(values, columns, 2 * L);
  for (; j < n; j++) {
    const T h = c[j] - v[j];
    if (h < t.next) t = h < t.least ? TwoLeast<T>{h, j, t.least, t.first} : TwoLeast<T>{t.least, t.first, h, j};
  }
  return t;
}

// Whole vectors rewritten (the unlowered lanes with their own values), the
// last columns by the plain step.
template <class N>
__attribute__((target("avx2"))) typename N::T lower_column_minima_narrow(const typename N::T* c,
                                                                        typename N::T* least,
                                                                        int* least_row, int row,
                                                                        int n) {
  using T = typename N::T;
  using V = typename N::V;
  constexpr int L = N::LANES;
  if (n < L) return lower_column_minima_plain(c, least, least_row, row, n);
  V greatest = N::load(c);
  int j = 0;
  for (; j + L <= n; j += L) {
    const V x = N::load(c + j);
    const V old = N::load(least + j);
    const V lower = N::below(x, old);
    N::put(least + j, N::pick(old, lower, x));
    N::mark(least_row + j, lower, row);
    greatest = N::pick(greatest, N::below(greatest, x), x);
  }
  T lanes[L];
  N::put(lanes, greatest);
  T most = lanes[0];
  for (const T lane : lanes) most = lane > most ? lane : most;
  for (; j < n; j++) {
    if (c[j] < least[j]) {
      least[j] = c[j];
      least_row[j] = row;
    }
    most = c[j] > most ? c[j] : most;
  }
  return most;
}

// Each lane keeps its least value and its first column; the lanes, then
// the last columns in order, merge in (value, column) order.
template <class N>
__attribute__((target("avx2"))) int least_column_narrow(const typename N::T* c, int n) {
  using T = typename N::T;
  using V = typename N::V;
  constexpr int L = N::LANES;
  if (n < L) return least_column_plain(c, n);
  V least = N::load(c);
  V least_at = N::first_columns();
  V column = least_at;
  int j = L;
  for (; j + L <= n; j += L) {
    column = N::columns_plus(column, L);
    const V x = N::load(c + j);
    const V lower = N::below(x, least);
    least = N::pick(least, lower, x);
    least_at = N::pick(least_at, lower, column);
  }
  T values[L];
  int columns[L];
  N::put(values, least);
  N::put_columns(columns, least_at);
  int best = 0;
  for (int k = 1; k < L; k++) {
    if (values[k] < values[best] || (values[k] == values[best] && columns[k] < columns[best])) best = k;
  }
  int found = columns[best];
  for (; j < n; j++) found = c[j] < c[found] ? j : found;
  return found;
}

#endif

}  // namespace

template <class T>
int least_column(const T* c, int n) {
#ifdef COOPT_SCAN_AVX512
  if (wide_vectors()) {
    if constexpr (std::is_same_v<T, double>) return least_column_wide<WideDouble>(c, n);
    if constexpr (std::is_same_v<T, std::int32_t>) return least_column_wide<WideInt32>(c, n);
  }
  if (narrow_vectors()) {
    if constexpr (std::is_same_v<T, double>) return least_column_narrow<NarrowDouble>(c, n);
    if constexpr (std::is_same_v<T, std::int32_t>) return least_column_narrow<NarrowInt32>(c, n);
  }
#endif
  return least_column_plain(c, n);
}

template <class T>
TwoLeast<T> two_least(const T* c, const T* v, int n) {
#ifdef COOPT_SCAN_AVX512
  if (wide_vectors()) {
    if constexpr (std::is_same_v<T, double>) return two_least_wide<WideDouble>(c, v, n);
    if constexpr (std::is_same_v<T, std::int32_t>) return two_least_wide<WideInt32>(c, v, n);
  }
  if (narrow_vectors()) {
    if constexpr (std::is_same_v<T, double>) return two_least_narrow<NarrowDouble>(c, v, n);
    if constexpr (std::is_same_v<T, std::int32_t>) return two_least_narrow<NarrowInt32>(c, v, n);
  }
#endif
  return two_least_plain(c, v, n);
}

template <class T>
T lower_column_minima(const T* c, T* least, int* least_row, int row, int n) {
#ifdef COOPT_SCAN_AVX512
  if (wide_vectors()) {
    if constexpr (std::is_same_v<T, double>) {
      return lower_column_minima_wide<WideDouble>(c, least, least_row, row, n);
    }
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return lower_column_minima_wide<WideInt32>(c, least, least_row, row, n);
    }
  }
  if (narrow_vectors()) {
    if constexpr (std::is_same_v<T, double>) {
      return lower_column_minima_narrow<NarrowDouble>(c, least, least_row, row, n);
    }
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return lower_column_minima_narrow<NarrowInt32>(c, least, least_row, row, n);
    }
  }
#endif
  return lower_column_minima_plain(c, least, least_row, row, n);
}

template <class T>
int scan_row(const T* c, const T* v, T* d, int* pred, const int* y, int n, T base, int row,
             T dmin, T& least) {
#ifdef COOPT_SCAN_AVX512
  if (wide_vectors()) {
    if constexpr (std::is_same_v<T, double>) {
      return scan_wide<WideDouble>(c, v, d, pred, y, n, base, row, dmin, least);
    }
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return scan_wide<WideInt32>(c, v, d, pred, y, n, base, row, dmin, least);
    }
  }
  if (narrow_vectors()) {
    if constexpr (std::is_same_v<T, double>) {
      return scan_narrow<NarrowDouble>(c, v, d, pred, y, n, base, row, dmin, least);
    }
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return scan_narrow<NarrowInt32>(c, v, d, pred, y, n, base, row, dmin, least);
    }
  }
#endif
  return scan_row_plain(c, v, d, pred, y, n, base, row, dmin, least);
}

#define COOPT_SCAN_ROW(T)                                                                   \
  template int scan_row(const T*, const T*, T*, int*, const int*, int, T, int, T, T&); \
  template int scan_row_plain(const T*, const T*, T*, int*, const int*, int, T, int, T, T&); \
  template TwoLeast<T> two_least(const T*, const T*, int);                               \
  template T lower_column_minima(const T*, T*, int*, int, int);                          \
  template int least_column(const T*, int);
COOPT_SCAN_ROW(double)
COOPT_SCAN_ROW(std::int32_t)
#undef COOPT_SCAN_ROW

}  // namespace coopt
