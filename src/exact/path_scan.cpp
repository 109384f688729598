// The plain loop states the step; the AVX-512 kernels do the same a vector
// at a time. They relax under a mask (lanes whose h is not below d keep d
// and pred), keep two running minima per lane (every column, and the
// unheld ones only) and stop at the first vector holding an unheld column
// at dmin. The column is then found by a second pass over d: the first at
// the least distance, and unheld when an unheld column reaches it. Ties
// resolve as in the plain loop, so either gives the same search.
#include "path_scan.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Defined only for x86-64 builds with GNU extensions, which the per-function target attributes and
// the CPU test below need. Elsewhere scan_row is the plain loop alone.
#define COOPT_SCAN_AVX512 1
#endif

namespace coopt {

// Offers each column the distance h through this row, and overwrites d[j] and pred[j] only when h
// is strictly lower, so an equal path keeps its earlier predecessor. Returns the chosen column and
// leaves its distance in least; with n == 0 that is -1 and finished_distance.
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
    // Ends the scan at once and drops whatever best has gathered, which relies on no distance
    // lying below dmin. Columns after j are not relaxed by this call.
    if (unheld && dj == dmin) {
      least = dj;
      return j;
    }
    // At equal distance the first column wins, except that an unheld one replaces a held one. With
    // distances 5, 3, 3, 3, dmin below 3 and columns 2 and 3 unheld, best goes 0, 1, 2 and stays
    // at 2.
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

// The static asks the CPU once, on the first call. The functions with the avx512f target may run
// only when this is true, since other CPUs fault on their instructions.
bool wide_vectors() {
  static const bool supported = __builtin_cpu_supports("avx512f");
  return supported;
}

// The least lane (GCC 12's own reductions draw -Wmaybe-uninitialized).
template <class T, class Vector>
T least_lane(Vector x) {
  // The lane count follows from the sizes: a 64-byte vector gives 8 doubles or 16 32-bit integers.
  T lanes[sizeof(Vector) / sizeof(T)];
  __builtin_memcpy(lanes, &x, sizeof(Vector));
  T least = lanes[0];
  for (const T lane : lanes) least = lane < least ? lane : least;
  return least;
}

// Lanes 0..count-1 of a vector of `lanes`.
inline unsigned live_lanes(int count, int lanes) {
  // Three columns left give (1 << 3) - 1 = 0b111. A full vector is handled apart because count may
  // be far above 31, where the shift would be undefined.
  return count >= lanes ? (lanes == 16 ? 0xFFFFu : 0xFFu) : (1u << count) - 1u;
}

// The first column from `from` on with d == target, unheld when only_unheld.
__attribute__((target("avx512f"))) int first_at_double(const double* d, const int* y, int n,
                                                        double target, bool only_unheld) {
  const __m512d t = _mm512_set1_pd(target);
  for (int j = 0; j < n; j += 8) {
    const __mmask8 live = static_cast<__mmask8>(live_lanes(n - j, 8));
    // Lanes past n load as 0.0, which may equal the target, so the comparison is masked by live as
    // well as the load.
    __mmask8 at = _mm512_mask_cmp_pd_mask(live, _mm512_maskz_loadu_pd(live, d + j), t, _CMP_EQ_OQ);
    if (only_unheld && at) {
      // Eight 32-bit entries fill only half the register. The upper lanes are zeroed by the mask,
      // so they never compare as negative.
      const __m512i yj = _mm512_maskz_loadu_epi32(live, y + j);
      at &= static_cast<__mmask8>(_mm512_cmplt_epi32_mask(yj, _mm512_setzero_si512()));
    }
    if (at) return j + __builtin_ctz(at);
  }
  return -1;
}

__attribute__((target("avx512f"))) int scan_wide(const double* c, const double* v, double* d,
                                                  int* pred, const int* y, int n, double base,
                                                  int row, double dmin, double& least) {
  const __m512d b = _mm512_set1_pd(base);
  const __m512d at_dmin = _mm512_set1_pd(dmin);
  const __m512d finished = _mm512_set1_pd(ScanMarks<double>::finished_distance);
  const __m512i row_vector = _mm512_set1_epi32(row);
  const __m512i zero = _mm512_setzero_si512();
  __m512d least_all = finished;
  __m512d least_unheld = finished;
  for (int j = 0; j < n; j += 8) {
    const __mmask8 live = static_cast<__mmask8>(live_lanes(n - j, 8));
    const __m512d h = _mm512_sub_pd(
        _mm512_sub_pd(_mm512_maskz_loadu_pd(live, c + j), _mm512_maskz_loadu_pd(live, v + j)), b);
    // Lanes past n take the finished mark and are never stored back, because lower is already
    // limited to live lanes.
    __m512d dj = _mm512_mask_loadu_pd(finished, live, d + j);
    const __mmask8 lower = _mm512_mask_cmp_pd_mask(live, h, dj, _CMP_LT_OQ);
    // dj must take the lowered distances before the minima and the dmin test below, which judge
    // columns after relaxing, as the plain loop does.
    dj = _mm512_mask_mov_pd(dj, lower, h);
    _mm512_mask_storeu_pd(d + j, lower, dj);
    _mm512_mask_storeu_epi32(pred + j, lower, row_vector);
    const __mmask8 unheld = static_cast<__mmask8>(
        _mm512_mask_cmplt_epi32_mask(live, _mm512_maskz_loadu_epi32(live, y + j), zero));
    least_all = _mm512_mask_min_pd(least_all, live, least_all, dj);
    least_unheld = _mm512_mask_min_pd(least_unheld, unheld, least_unheld, dj);
    const __mmask8 ends = _mm512_mask_cmp_pd_mask(unheld, dj, at_dmin, _CMP_EQ_OQ);
    // The lowest set bit is the first such column. The whole vector is already stored, so up to
    // seven columns after the returned one may have been relaxed too, where the plain loop stops
    // at it.
    if (ends) {
      least = dmin;
      return j + __builtin_ctz(ends);
    }
  }
  const double all = least_lane<double>(least_all);
  const double unheld = least_lane<double>(least_unheld);
  least = all;
  // d now holds the relaxed distances, so an exact comparison finds the minimum again. If column 1
  // is held and column 9 unheld, both at the least distance 3, the two minima are equal and the
  // search skips 1 and returns 9.
  return first_at_double(d, y, n, all, unheld == all);
}

__attribute__((target("avx512f"))) int first_at_int32(const std::int32_t* d, const int* y, int n,
                                                       std::int32_t target, bool only_unheld) {
  const __m512i t = _mm512_set1_epi32(target);
  const __m512i zero = _mm512_setzero_si512();
  for (int j = 0; j < n; j += 16) {
    const __mmask16 live = static_cast<__mmask16>(live_lanes(n - j, 16));
    __mmask16 at = _mm512_mask_cmpeq_epi32_mask(live, _mm512_maskz_loadu_epi32(live, d + j), t);
    if (only_unheld && at) at &= _mm512_cmplt_epi32_mask(_mm512_maskz_loadu_epi32(live, y + j), zero);
    if (at) return j + __builtin_ctz(at);
  }
  return -1;
}

// Same steps as the double kernel with sixteen columns to a vector, so d, pred and y all use full
// registers and one 16-bit mask.
__attribute__((target("avx512f"))) int scan_wide(const std::int32_t* c, const std::int32_t* v,
                                                  std::int32_t* d, int* pred, const int* y, int n,
                                                  std::int32_t base, int row, std::int32_t dmin,
                                                  std::int32_t& least) {
  const __m512i b = _mm512_set1_epi32(base);
  const __m512i at_dmin = _mm512_set1_epi32(dmin);
  const __m512i finished = _mm512_set1_epi32(ScanMarks<std::int32_t>::finished_distance);
  const __m512i row_vector = _mm512_set1_epi32(row);
  const __m512i zero = _mm512_setzero_si512();
  __m512i least_all = finished;
  __m512i least_unheld = finished;
  for (int j = 0; j < n; j += 16) {
    const __mmask16 live = static_cast<__mmask16>(live_lanes(n - j, 16));
    // These subtractions wrap silently, so the caller must keep c[j] - v[j] - base within 32 bits;
    // a wrapped h could pass for a short distance.
    const __m512i h = _mm512_sub_epi32(
        _mm512_sub_epi32(_mm512_maskz_loadu_epi32(live, c + j), _mm512_maskz_loadu_epi32(live, v + j)),
        b);
    __m512i dj = _mm512_mask_loadu_epi32(finished, live, d + j);
    const __mmask16 lower = _mm512_mask_cmplt_epi32_mask(live, h, dj);
    dj = _mm512_mask_mov_epi32(dj, lower, h);
    _mm512_mask_storeu_epi32(d + j, lower, dj);
    _mm512_mask_storeu_epi32(pred + j, lower, row_vector);
    const __mmask16 unheld =
        _mm512_mask_cmplt_epi32_mask(live, _mm512_maskz_loadu_epi32(live, y + j), zero);
    least_all = _mm512_mask_min_epi32(least_all, live, least_all, dj);
    least_unheld = _mm512_mask_min_epi32(least_unheld, unheld, least_unheld, dj);
    const __mmask16 ends = _mm512_mask_cmpeq_epi32_mask(unheld, dj, at_dmin);
    if (ends) {
      least = dmin;
      return j + __builtin_ctz(ends);
    }
  }
  const std::int32_t all = least_lane<std::int32_t>(least_all);
  const std::int32_t unheld = least_lane<std::int32_t>(least_unheld);
  least = all;
  // Equal minima mean that an unheld column reaches the least distance, so only unheld ones are
  // searched; otherwise the first column at that distance is taken.
  return first_at_int32(d, y, n, all, unheld == all);
}

#endif

}  // namespace

template <class T>
int scan_row(const T* c, const T* v, T* d, int* pred, const int* y, int n, T base, int row,
             T dmin, T& least) {
#ifdef COOPT_SCAN_AVX512
  // T picks the kernel by overload, so in AVX-512 builds scan_row compiles only for types that
  // have a scan_wide.
  if (wide_vectors()) return scan_wide(c, v, d, pred, y, n, base, row, dmin, least);
#endif
  return scan_row_plain(c, v, d, pred, y, n, base, row, dmin, least);
}

// The template bodies live in this source file, so other files can link only to the types
// instantiated here. A new T needs its own line below, plus a scan_wide overload. scan_row_plain
// is instantiated as well, so it can be called directly whatever the CPU supports.
#define COOPT_SCAN_ROW(T)                                                                   \
  template int scan_row(const T*, const T*, T*, int*, const int*, int, T, int, T, T&); \
  template int scan_row_plain(const T*, const T*, T*, int*, const int*, int, T, int, T, T&);
COOPT_SCAN_ROW(double)
COOPT_SCAN_ROW(std::int32_t)
#undef COOPT_SCAN_ROW

}  // namespace coopt
