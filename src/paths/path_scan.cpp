// The plain loop states the step; the AVX-512 kernels (and, without
// AVX-512, the AVX2 scan) do the same a vector at a time. They relax under a mask (lanes whose h is not below d keep d
// and pred), keep two running minima per lane (every column, and the
// unheld ones only) and stop at the first vector holding an unheld column
// at dmin. The column is then found by a second pass over d: the first at
// the least distance, and unheld when an unheld column reaches it. Ties
// resolve as in the plain loop, so either gives the same search.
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
  TwoLeast<T> t{T(0), -1, T(0), -1};
  const auto before = [&](int a, int b) {  // pair a ahead of pair b
    return b < 0 || columns[b] < 0 ||
           (columns[a] >= 0 && (values[a] < values[b] || (values[a] == values[b] && columns[a] < columns[b])));
  };
  int first = -1, second = -1;
  for (int k = 0; k < 2 * L; k++) {
    if (columns[k] < 0) continue;
    if (before(k, first)) {
      second = first;
      first = k;
    } else if (before(k, second)) {
      second = k;
    }
  }
  t.least = values[first];
  t.first = columns[first];
  t.next = values[second];
  t.second = columns[second];
  return t;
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


// The same scan on 256-bit vectors (AVX2), for processors without
// AVX-512: no mask registers, so lanes are masked by vectors of all-ones
// lanes, loads and stores by maskload / maskstore, and a lane's choice by
// blends. Finished or dead lanes hold the finished distance, above every
// real one, so the running minima need no mask but the unheld one.
bool half_vectors() { return cpu_features().avx2; }
// Below this many columns the plain loop is as fast (5 x 5 reals: 0.84
// against 0.97 us a solve from 4 on, against from 8 on).
constexpr int HALF_VECTOR_COLUMNS = 4;

struct HalfDouble {
  using T = double;
  static constexpr int LANES = 4;
};
struct HalfInt32 {
  using T = std::int32_t;
  static constexpr int LANES = 8;
};

// The lanes 0..count-1 of a vector, as all-ones lanes of the type's width.
__attribute__((target("avx2"), always_inline)) inline __m256i live_half(HalfDouble, int count) {
  return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
}
__attribute__((target("avx2"), always_inline)) inline __m256i live_half(HalfInt32, int count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// A lane mask of either width as one 32-bit lane per column (for pred and
// y, which hold an int per column).
__attribute__((target("avx2"), always_inline)) inline __m128i column_mask(HalfDouble, __m256i m) {
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(m, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// The kernel's steps for doubles: values as __m256d, masks as __m256i.
struct HalfDoubleSteps {
  using V = __m256d;
  __attribute__((target("avx2"), always_inline)) static V load(const double* p, __m256i m, V fill) {
    return _mm256_blendv_pd(fill, _mm256_maskload_pd(p, m), _mm256_castsi256_pd(m));
  }
  __attribute__((target("avx2"), always_inline)) static V broadcast(double x) { return _mm256_set1_pd(x); }
  __attribute__((target("avx2"), always_inline)) static V minus(V a, V b) { return _mm256_sub_pd(a, b); }
  __attribute__((target("avx2"), always_inline)) static __m256i below(V a, V b) {
    return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_LT_OQ));
  }
  __attribute__((target("avx2"), always_inline)) static __m256i equal(V a, V b) {
    return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_EQ_OQ));
  }
  __attribute__((target("avx2"), always_inline)) static V pick(V a, __m256i m, V b) {
    return _mm256_blendv_pd(a, b, _mm256_castsi256_pd(m));
  }
  __attribute__((target("avx2"), always_inline)) static V least_of(V a, V b) { return _mm256_min_pd(a, b); }
  __attribute__((target("avx2"), always_inline)) static void store(double* p, __m256i m, V x) {
    _mm256_maskstore_pd(p, m, x);
  }
  __attribute__((target("avx2"), always_inline)) static void store_rows(int* p, __m256i m, int row) {
    _mm_maskstore_epi32(p, column_mask(HalfDouble{}, m), _mm_set1_epi32(row));
  }
  // The live lanes whose column no row holds (y < 0).
  __attribute__((target("avx2"), always_inline)) static __m256i unheld(const int* y, __m256i live) {
    const __m128i m = column_mask(HalfDouble{}, live);
    return _mm256_cvtepi32_epi64(_mm_and_si128(m, _mm_cmplt_epi32(_mm_maskload_epi32(y, m), _mm_setzero_si128())));
  }
  __attribute__((target("avx2"), always_inline)) static unsigned bits(__m256i m) {
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(m)));
  }
  // The same on a whole vector (no tail): plain loads and stores, which
  // cost far less than masked stores on some processors.
  __attribute__((target("avx2"), always_inline)) static V load_all(const double* p) { return _mm256_loadu_pd(p); }
  __attribute__((target("avx2"), always_inline)) static void store_all(double* p, V x) { _mm256_storeu_pd(p, x); }
  __attribute__((target("avx2"), always_inline)) static void store_rows_all(int* p, __m256i m, int row) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_blendv_epi8(old, _mm_set1_epi32(row), column_mask(HalfDouble{}, m)));
  }
  __attribute__((target("avx2"), always_inline)) static __m256i unheld_all(const int* y) {
    const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    return _mm256_cvtepi32_epi64(_mm_cmplt_epi32(held, _mm_setzero_si128()));
  }
  // Column numbers, one per lane of the values' width.
  using Column = std::int64_t;
  __attribute__((target("avx2"), always_inline)) static __m256i first_columns() {
    return _mm256_setr_epi64x(0, 1, 2, 3);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i later_columns(__m256i columns) {
    return _mm256_add_epi64(columns, _mm256_set1_epi64x(4));
  }
  __attribute__((target("avx2"), always_inline)) static __m256i no_columns() { return _mm256_set1_epi64x(-1); }
};

struct HalfInt32Steps {
  using V = __m256i;
  __attribute__((target("avx2"), always_inline)) static V load(const std::int32_t* p, __m256i m, V fill) {
    return _mm256_blendv_epi8(fill, _mm256_maskload_epi32(p, m), m);
  }
  __attribute__((target("avx2"), always_inline)) static V broadcast(std::int32_t x) { return _mm256_set1_epi32(x); }
  __attribute__((target("avx2"), always_inline)) static V minus(V a, V b) { return _mm256_sub_epi32(a, b); }
  __attribute__((target("avx2"), always_inline)) static __m256i below(V a, V b) { return _mm256_cmpgt_epi32(b, a); }
  __attribute__((target("avx2"), always_inline)) static __m256i equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  __attribute__((target("avx2"), always_inline)) static V pick(V a, __m256i m, V b) {
    return _mm256_blendv_epi8(a, b, m);
  }
  __attribute__((target("avx2"), always_inline)) static V least_of(V a, V b) { return _mm256_min_epi32(a, b); }
  __attribute__((target("avx2"), always_inline)) static void store(std::int32_t* p, __m256i m, V x) {
    _mm256_maskstore_epi32(p, m, x);
  }
  __attribute__((target("avx2"), always_inline)) static void store_rows(int* p, __m256i m, int row) {
    _mm256_maskstore_epi32(p, m, _mm256_set1_epi32(row));
  }
  __attribute__((target("avx2"), always_inline)) static __m256i unheld(const int* y, __m256i live) {
    return _mm256_and_si256(live, _mm256_cmpgt_epi32(_mm256_setzero_si256(), _mm256_maskload_epi32(y, live)));
  }
  __attribute__((target("avx2"), always_inline)) static unsigned bits(__m256i m) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
  }
  __attribute__((target("avx2"), always_inline)) static V load_all(const std::int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  __attribute__((target("avx2"), always_inline)) static void store_all(std::int32_t* p, V x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
  }
  __attribute__((target("avx2"), always_inline)) static void store_rows_all(int* p, __m256i m, int row) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(old, _mm256_set1_epi32(row), m));
  }
  __attribute__((target("avx2"), always_inline)) static __m256i unheld_all(const int* y) {
    return _mm256_cmpgt_epi32(_mm256_setzero_si256(), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)));
  }
  using Column = std::int32_t;
  __attribute__((target("avx2"), always_inline)) static __m256i first_columns() {
    return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i later_columns(__m256i columns) {
    return _mm256_add_epi32(columns, _mm256_set1_epi32(8));
  }
  __attribute__((target("avx2"), always_inline)) static __m256i no_columns() { return _mm256_set1_epi32(-1); }
};

template <class H>
struct HalfStepsOf;
template <>
struct HalfStepsOf<HalfDouble> {
  using type = HalfDoubleSteps;
};
template <>
struct HalfStepsOf<HalfInt32> {
  using type = HalfInt32Steps;
};

// The least lane.
template <class T, class Vector>
__attribute__((target("avx2"), always_inline)) inline T least_half_lane(Vector x) {
  T lanes[sizeof(Vector) / sizeof(T)];
  __builtin_memcpy(lanes, &x, sizeof(Vector));
  T least = lanes[0];
  for (const T lane : lanes) least = lane < least ? lane : least;
  return least;
}

// The first column with d == target, unheld when only_unheld.
template <class H>
__attribute__((target("avx2"))) int first_at_half(const typename H::T* d, const int* y, int n,
                                                  typename H::T target, bool only_unheld) {
  using S = typename HalfStepsOf<H>::type;
  constexpr int L = H::LANES;
  const typename S::V t = S::broadcast(target);
  const typename S::V none = S::broadcast(ScanMarks<typename H::T>::finished_distance);
  for (int j = 0; j < n; j += L) {
    const __m256i live = live_half(H{}, n - j);
    __m256i at = _mm256_and_si256(live, S::equal(S::load(d + j, live, none), t));
    if (only_unheld) at = _mm256_and_si256(at, S::unheld(y + j, live));
    if (const unsigned found = S::bits(at)) return j + __builtin_ctz(found);
  }
  return -1;
}

// One vector of the scan from column j: relaxes its columns, keeps the
// running minima, and returns the lanes that end the search (unheld at
// dmin). A whole vector (Whole) takes plain loads and stores, the tail
// masked ones.
template <class H, bool Whole>
struct HalfScanVectors {
  using T = typename H::T;
  using S = typename HalfStepsOf<H>::type;
  using V = typename S::V;
  V b, at_dmin, finished, zero;
  V least_all, least_unheld;

  __attribute__((target("avx2"), always_inline)) unsigned step(const T* c, const T* v, T* d, int* pred,
                                                              const int* y, int j, int n, int row) {
    const __m256i live = Whole ? _mm256_set1_epi32(-1) : live_half(H{}, n - j);
    const V h = Whole ? S::minus(S::minus(S::load_all(c + j), S::load_all(v + j)), b)
                      : S::minus(S::minus(S::load(c + j, live, zero), S::load(v + j, live, zero)), b);
    V dj = Whole ? S::load_all(d + j) : S::load(d + j, live, finished);
    const __m256i lower = _mm256_and_si256(live, S::below(h, dj));
    dj = S::pick(dj, lower, h);
    if constexpr (Whole) {
      S::store_all(d + j, dj);
      S::store_rows_all(pred + j, lower, row);
    } else {
      S::store(d + j, lower, dj);
      S::store_rows(pred + j, lower, row);
    }
    const __m256i unheld = Whole ? S::unheld_all(y + j) : S::unheld(y + j, live);
    least_all = S::least_of(least_all, dj);
    least_unheld = S::pick(least_unheld, unheld, S::least_of(least_unheld, dj));
    return S::bits(_mm256_and_si256(unheld, S::equal(dj, at_dmin)));
  }
};

template <class H>
__attribute__((target("avx2"))) int scan_half(const typename H::T* c, const typename H::T* v,
                                              typename H::T* d, int* pred, const int* y, int n,
                                              typename H::T base, int row, typename H::T dmin,
                                              typename H::T& least) {
  using T = typename H::T;
  using S = typename HalfStepsOf<H>::type;
  constexpr int L = H::LANES;
  const typename S::V finished = S::broadcast(ScanMarks<T>::finished_distance);
  HalfScanVectors<H, true> whole{S::broadcast(base), S::broadcast(dmin), finished, S::broadcast(T(0)),
                                 finished, finished};
  int j = 0;
  for (; j + L <= n; j += L) {
    if (const unsigned ends = whole.step(c, v, d, pred, y, j, n, row)) {
      least = dmin;
      return j + __builtin_ctz(ends);
    }
  }
  HalfScanVectors<H, false> tail{whole.b, whole.at_dmin, finished, whole.zero, whole.least_all, whole.least_unheld};
  if (j < n) {
    if (const unsigned ends = tail.step(c, v, d, pred, y, j, n, row)) {
      least = dmin;
      return j + __builtin_ctz(ends);
    }
  }
  const T all = least_half_lane<T>(tail.least_all);
  const T unheld = least_half_lane<T>(tail.least_unheld);
  least = all;
  return first_at_half<H>(d, y, n, all, unheld == all);
}

// The two least as two_least_wide keeps them, lane by lane, then merged in
// (value, column) order.
template <class H>
__attribute__((target("avx2"))) TwoLeast<typename H::T> two_least_half(const typename H::T* c,
                                                                      const typename H::T* v, int n) {
  using T = typename H::T;
  using S = typename HalfStepsOf<H>::type;
  using V = typename S::V;
  constexpr int L = H::LANES;
  const V none = S::broadcast(ScanMarks<T>::finished_distance);
  const V zero = S::broadcast(T(0));
  V least = none, next = none;
  __m256i least_at = S::no_columns(), next_at = least_at;
  __m256i column = S::first_columns();
  for (int j = 0; j < n; j += L) {
    const __m256i live = live_half(H{}, n - j);
    const V h = S::minus(S::load(c + j, live, zero), S::load(v + j, live, zero));
    const __m256i under_least = _mm256_and_si256(live, S::below(h, least));
    const __m256i under_next = _mm256_and_si256(live, S::below(h, next));
    next = S::pick(S::pick(next, under_next, h), under_least, least);
    next_at = _mm256_blendv_epi8(_mm256_blendv_epi8(next_at, column, under_next), least_at, under_least);
    least = S::pick(least, under_least, h);
    least_at = _mm256_blendv_epi8(least_at, column, under_least);
    column = S::later_columns(column);
  }
  T values[2 * L];
  typename S::Column columns[2 * L];
  __builtin_memcpy(values, &least, sizeof least);
  __builtin_memcpy(values + L, &next, sizeof next);
  __builtin_memcpy(columns, &least_at, sizeof least_at);
  __builtin_memcpy(columns + L, &next_at, sizeof next_at);
  const auto before = [&](int a, int b) {  // pair a ahead of pair b
    return b < 0 || columns[b] < 0 ||
           (columns[a] >= 0 && (values[a] < values[b] || (values[a] == values[b] && columns[a] < columns[b])));
  };
  int first = -1, second = -1;
  for (int k = 0; k < 2 * L; k++) {
    if (columns[k] < 0) continue;
    if (before(k, first)) {
      second = first;
      first = k;
    } else if (before(k, second)) {
      second = k;
    }
  }
  return {values[first], static_cast<int>(columns[first]), values[second], static_cast<int>(columns[second])};
}

template <class H>
__attribute__((target("avx2"))) typename H::T lower_column_minima_half(const typename H::T* c,
                                                                      typename H::T* least, int* least_row,
                                                                      int row, int n) {
  using T = typename H::T;
  using S = typename HalfStepsOf<H>::type;
  using V = typename S::V;
  constexpr int L = H::LANES;
  const V first = S::broadcast(c[0]);
  V greatest = first;
  for (int j = 0; j < n; j += L) {
    const __m256i live = live_half(H{}, n - j);
    const V x = S::load(c + j, live, first);
    const __m256i lower = _mm256_and_si256(live, S::below(x, S::load(least + j, live, x)));
    S::store(least + j, lower, x);
    S::store_rows(least_row + j, lower, row);
    greatest = S::pick(greatest, _mm256_and_si256(live, S::below(greatest, x)), x);
  }
  T lanes[L];
  __builtin_memcpy(lanes, &greatest, sizeof greatest);
  T most = lanes[0];
  for (const T lane : lanes) most = lane > most ? lane : most;
  return most;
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
  if (half_vectors() && n >= HALF_VECTOR_COLUMNS) {
    if constexpr (std::is_same_v<T, double>) return two_least_half<HalfDouble>(c, v, n);
    if constexpr (std::is_same_v<T, std::int32_t>) return two_least_half<HalfInt32>(c, v, n);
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
  if (half_vectors() && n >= HALF_VECTOR_COLUMNS) {
    if constexpr (std::is_same_v<T, double>) return lower_column_minima_half<HalfDouble>(c, least, least_row, row, n);
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return lower_column_minima_half<HalfInt32>(c, least, least_row, row, n);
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
  if (half_vectors() && n >= HALF_VECTOR_COLUMNS) {
    if constexpr (std::is_same_v<T, double>) {
      return scan_half<HalfDouble>(c, v, d, pred, y, n, base, row, dmin, least);
    }
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return scan_half<HalfInt32>(c, v, d, pred, y, n, base, row, dmin, least);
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
