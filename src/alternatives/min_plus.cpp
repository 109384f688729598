/*
 * Folds a min-plus matrix product into c: each c[i][j] becomes the least of its old value and
 * a[i][m] + b[m][j] over the steps m. A second kind of kernel counts, per column, how often a
 * shifted distance stays within a bound. Each kind has a portable loop and, on x86-64 builds, an
 * AVX2 version working on blocks of columns. Callers ask a selector for a function pointer, which
 * depends on the running CPU, then call it on their own buffers; the kernels share no state. Since
 * either version may be returned, callers must keep to the stricter size rules of the AVX2 one.
 */
#include "min_plus.h"

#include "cpu_features.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define COOPT_MIN_PLUS_AVX2
#endif

namespace coopt {
namespace {

// Takes any sizes and merges into c, so c must hold valid starting values, and depth 0 leaves it
// as it was. With a = {1, 4}, b's rows {5, 2} and {0, 3}, and c = {9, 9}, step 0 gives {6, 3} and
// step 1 offers {4, 7}, leaving {4, 3}. The strides ldc, lda and ldb count elements, not bytes. c
// must not overlap a or b, as it is written while they are still being read.
template <class V>
void min_plus_plain(V* c, std::size_t ldc, const V* a, std::size_t lda, const V* b, std::size_t ldb, int rows,
                    int columns, int depth) {
  for (int i = 0; i < rows; i++) {
    V* out = c + static_cast<std::size_t>(i) * ldc;
    const V* left = a + static_cast<std::size_t>(i) * lda;
    // Taking the depth loop outside the column loop walks b and c along their rows, so the inner
    // loop touches consecutive memory instead of jumping a stride per step.
    for (int m = 0; m < depth; m++) {
      const V via = left[m];
      const V* right = b + static_cast<std::size_t>(m) * ldb;
      // (16-bit cells add as int; the sum, at most twice the cap, fits V.)
      for (int j = 0; j < columns; j++) out[j] = std::min(out[j], static_cast<V>(via + right[j]));
    }
  }
}

// Called once per candidate, it accumulates over calls: count[j] is how many candidates came
// within bound[j], and last[j] the latest that did. When count[j] has grown by exactly 1, last[j]
// is therefore the only one. Where none is near, last[j] keeps the caller's value. Equality counts
// as near, and a NaN on either side does not.
void near_count_plain(std::int64_t* count, double* last, const double* bound, const double* distance, double arc,
                      double candidate, int columns) {
  for (int j = 0; j < columns; j++) {
    if (arc + distance[j] <= bound[j]) {
      count[j] += 1;
      last[j] = candidate;
    }
  }
}

#ifdef COOPT_MIN_PLUS_AVX2

// AVX2 has no 64-bit minimum: a comparison and a blend take its place.
__attribute__((target("avx2"), always_inline)) inline __m256i least(__m256i x, __m256i y) {
  // The comparison is signed and sets a lane to all ones where x > y; the blend takes y there and
  // x elsewhere. For x = 7 and y = 5 the mask is set and 5 comes out; equal lanes keep x.
  return _mm256_blendv_epi8(x, y, _mm256_cmpgt_epi64(x, y));
}

// One tile of ROW_TILE x COLUMN_TILE values of c held in registers over the
// whole depth: per step, two vectors of b's row m and one broadcast of a
// per tile row.
__attribute__((target("avx2"))) void min_plus_avx2(std::int64_t* c, std::size_t ldc, const std::int64_t* a,
                                                   std::size_t lda, const std::int64_t* b, std::size_t ldb,
                                                   int rows, int columns, int depth) {
  static_assert(ROW_TILE == 4 && COLUMN_TILE == 8, "the registers below hold a 4 x 8 tile");
  // There is no remainder loop in either direction: rows must be a multiple of ROW_TILE and
  // columns of COLUMN_TILE, or the buffers padded to whole tiles. With rows = 5, the second pass
  // would read and write rows 4 to 7.
  for (int i = 0; i < rows; i += ROW_TILE) {
    const std::int64_t* left = a + static_cast<std::size_t>(i) * lda;
    for (int j = 0; j < columns; j += COLUMN_TILE) {
      std::int64_t* out = c + static_cast<std::size_t>(i) * ldc + static_cast<std::size_t>(j);
      __m256i tile[ROW_TILE][2];
      // The tile starts from c's present values, which is what makes the result a merge. c is then
      // untouched until the depth loop ends, so a tile costs one load and one store of c however
      // deep the product is.
      for (int r = 0; r < ROW_TILE; r++) {
        tile[r][0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * ldc));
        tile[r][1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * ldc + 4));
      }
      const std::int64_t* right = b + static_cast<std::size_t>(j);
      for (int m = 0; m < depth; m++) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 4));
        for (int r = 0; r < ROW_TILE; r++) {
          const __m256i via = _mm256_set1_epi64x(left[static_cast<std::size_t>(r) * lda + m]);
          // The addition wraps silently on overflow, and a wrapped negative sum would win the
          // minimum, so entries standing for a very large cost must leave room for one addition.
          tile[r][0] = least(tile[r][0], _mm256_add_epi64(low, via));
          tile[r][1] = least(tile[r][1], _mm256_add_epi64(high, via));
        }
        right += ldb;
      }
      for (int r = 0; r < ROW_TILE; r++) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * ldc), tile[r][0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * ldc + 4), tile[r][1]);
      }
    }
  }
}

// The same tiles on doubles: four rows by twelve columns.
__attribute__((target("avx2"))) void rounded_min_plus_avx2(double* c, std::size_t ldc, const double* a,
                                                           std::size_t lda, const double* b, std::size_t ldb,
                                                           int rows, int columns, int depth) {
  for (int i = 0; i < rows; i += ROW_TILE) {
    const double* left = a + static_cast<std::size_t>(i) * lda;
    int j = 0;
    // Twelve accumulators leave four of the sixteen AVX registers for the broadcast, b's values
    // and the sums. With columns = 32, this loop covers 0 to 23 and the next one takes 24 to 31 in
    // two steps of four.
    for (; j + 12 <= columns; j += 12) {
      double* out = c + static_cast<std::size_t>(i) * ldc + static_cast<std::size_t>(j);
      __m256d tile[ROW_TILE][3];
      for (int r = 0; r < ROW_TILE; r++)
        for (int q = 0; q < 3; q++) tile[r][q] = _mm256_loadu_pd(out + r * ldc + 4 * q);
      const double* right = b + static_cast<std::size_t>(j);
      for (int m = 0; m < depth; m++) {
        const __m256d x0 = _mm256_loadu_pd(right);
        const __m256d x1 = _mm256_loadu_pd(right + 4);
        const __m256d x2 = _mm256_loadu_pd(right + 8);
        for (int r = 0; r < ROW_TILE; r++) {
          const __m256d via = _mm256_broadcast_sd(left + static_cast<std::size_t>(r) * lda + m);
          // Each candidate is a single rounded addition, never a running sum, so the tile shape
          // cannot change the rounding. The instruction returns its second operand when either is
          // NaN, unlike std::min in the plain loop, so the two agree only while no sum is NaN, as
          // +inf plus -inf would be.
          tile[r][0] = _mm256_min_pd(tile[r][0], _mm256_add_pd(x0, via));
          tile[r][1] = _mm256_min_pd(tile[r][1], _mm256_add_pd(x1, via));
          tile[r][2] = _mm256_min_pd(tile[r][2], _mm256_add_pd(x2, via));
        }
        right += ldb;
      }
      for (int r = 0; r < ROW_TILE; r++)
        for (int q = 0; q < 3; q++) _mm256_storeu_pd(out + r * ldc + 4 * q, tile[r][q]);
    }
    // The last columns (a multiple of COLUMN_TILE short of twelve).
    for (; j < columns; j += 4) {
      double* out = c + static_cast<std::size_t>(i) * ldc + static_cast<std::size_t>(j);
      __m256d tile[ROW_TILE];
      for (int r = 0; r < ROW_TILE; r++) tile[r] = _mm256_loadu_pd(out + r * ldc);
      const double* right = b + static_cast<std::size_t>(j);
      for (int m = 0; m < depth; m++) {
        const __m256d x = _mm256_loadu_pd(right);
        for (int r = 0; r < ROW_TILE; r++) {
          const __m256d via = _mm256_broadcast_sd(left + static_cast<std::size_t>(r) * lda + m);
          tile[r] = _mm256_min_pd(tile[r], _mm256_add_pd(x, via));
        }
        right += ldb;
      }
      for (int r = 0; r < ROW_TILE; r++) _mm256_storeu_pd(out + r * ldc, tile[r]);
    }
  }
}

// Handles four columns at a time with no remainder loop, so columns must be a multiple of 4 or all
// four arrays padded to one. Counts and candidates both have 64-bit lanes, which lets one
// comparison mask serve both updates.
__attribute__((target("avx2"))) void near_count_avx2(std::int64_t* count, double* last, const double* bound,
                                                     const double* distance, double arc, double candidate,
                                                     int columns) {
  const __m256d via = _mm256_set1_pd(arc);
  const __m256d here = _mm256_set1_pd(candidate);
  for (int j = 0; j < columns; j += 4) {
    const __m256d near =
        _mm256_cmp_pd(_mm256_add_pd(_mm256_loadu_pd(distance + j), via), _mm256_loadu_pd(bound + j), _CMP_LE_OQ);
    // When no lane is near, both updates would write back what is there, so the loads and stores
    // are skipped.
    if (_mm256_movemask_pd(near) == 0) continue;
    __m256i* counted = reinterpret_cast<__m256i*>(count + j);
    // A true lane is all ones, -1 as an integer.
    _mm256_storeu_si256(counted, _mm256_sub_epi64(_mm256_loadu_si256(counted), _mm256_castpd_si256(near)));
    // Lanes with the mask set take the candidate, the others keep their earlier one.
    _mm256_storeu_pd(last + j, _mm256_blendv_pd(_mm256_loadu_pd(last + j), here, near));
  }
}

// Four rows by sixteen 32-bit columns, min native.
__attribute__((target("avx2"))) void narrow_min_plus_avx2(std::int32_t* c, std::size_t ldc, const std::int32_t* a,
                                                          std::size_t lda, const std::int32_t* b, std::size_t ldb,
                                                          int rows, int columns, int depth) {
  static_assert(NARROW_COLUMN_TILE == 16, "the registers below hold a 4 x 16 tile");
  for (int i = 0; i < rows; i += ROW_TILE) {
    const std::int32_t* left = a + static_cast<std::size_t>(i) * lda;
    for (int j = 0; j < columns; j += NARROW_COLUMN_TILE) {
      std::int32_t* out = c + static_cast<std::size_t>(i) * ldc + static_cast<std::size_t>(j);
      __m256i tile[ROW_TILE][2];
      for (int r = 0; r < ROW_TILE; r++) {
        tile[r][0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * ldc));
        tile[r][1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * ldc + 8));
      }
      const std::int32_t* right = b + static_cast<std::size_t>(j);
      for (int m = 0; m < depth; m++) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 8));
        for (int r = 0; r < ROW_TILE; r++) {
          const __m256i via = _mm256_set1_epi32(left[static_cast<std::size_t>(r) * lda + m]);
          // These sums are formed in 32 bits and wrap like the 64-bit ones, but with far less
          // headroom: a[i][m] + b[m][j] must stay within the int32 range for each pair combined
          // here.
          tile[r][0] = _mm256_min_epi32(tile[r][0], _mm256_add_epi32(low, via));
          tile[r][1] = _mm256_min_epi32(tile[r][1], _mm256_add_epi32(high, via));
        }
        right += ldb;
      }
      for (int r = 0; r < ROW_TILE; r++) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * ldc), tile[r][0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * ldc + 8), tile[r][1]);
      }
    }
  }
}

// Four rows by thirty-two 16-bit columns: the same tile shape, twice the
// lanes per vector.
__attribute__((target("avx2"))) void small_min_plus_avx2(std::int16_t* c, std::size_t ldc, const std::int16_t* a,
                                                         std::size_t lda, const std::int16_t* b, std::size_t ldb,
                                                         int rows, int columns, int depth) {
  static_assert(SMALL_COLUMN_TILE == 32, "the registers below hold a 4 x 32 tile");
  for (int i = 0; i < rows; i += ROW_TILE) {
    const std::int16_t* left = a + static_cast<std::size_t>(i) * lda;
    for (int j = 0; j < columns; j += SMALL_COLUMN_TILE) {
      std::int16_t* out = c + static_cast<std::size_t>(i) * ldc + static_cast<std::size_t>(j);
      __m256i tile[ROW_TILE][2];
      for (int r = 0; r < ROW_TILE; r++) {
        tile[r][0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * ldc));
        tile[r][1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * ldc + 16));
      }
      const std::int16_t* right = b + static_cast<std::size_t>(j);
      for (int m = 0; m < depth; m++) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 16));
        for (int r = 0; r < ROW_TILE; r++) {
          const __m256i via = _mm256_set1_epi16(left[static_cast<std::size_t>(r) * lda + m]);
          // This addition wraps rather than saturates: 20000 + 20000 would become -25536 and win
          // the minimum. The cap on the cells has to keep twice its value within 32767.
          tile[r][0] = _mm256_min_epi16(tile[r][0], _mm256_add_epi16(low, via));
          tile[r][1] = _mm256_min_epi16(tile[r][1], _mm256_add_epi16(high, via));
        }
        right += ldb;
      }
      for (int r = 0; r < ROW_TILE; r++) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * ldc), tile[r][0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * ldc + 16), tile[r][1]);
      }
    }
  }
}

// The AVX2 functions are compiled for that instruction set whatever the build's own target, so
// running one on a CPU without it would fault. Each place that hands one out must ask here first.
bool has_avx2() { return cpu_features().avx2; }

#endif

}  // namespace

// The CPU is checked when the pointer is requested, not inside the kernel, so a caller can fetch
// it once and reuse it for many blocks.
MinPlusKernel min_plus_kernel() {
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) return min_plus_avx2;
#endif
  return min_plus_plain<std::int64_t>;
}

NarrowMinPlusKernel narrow_min_plus_kernel() {
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) return narrow_min_plus_avx2;
#endif
  return min_plus_plain<std::int32_t>;
}

SmallMinPlusKernel small_min_plus_kernel() {
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) return small_min_plus_avx2;
#endif
  return min_plus_plain<std::int16_t>;
}

// These specializations choose the integer kernel from the cell type at compile time, so templated
// code needs no branch on width. The kernel on doubles has a selector of its own, as its sums may
// round.
template <>
MinPlusKernel exact_min_plus_kernel<std::int64_t>() {
  return min_plus_kernel();
}
template <>
NarrowMinPlusKernel exact_min_plus_kernel<std::int32_t>() {
  return narrow_min_plus_kernel();
}
template <>
SmallMinPlusKernel exact_min_plus_kernel<std::int16_t>() {
  return small_min_plus_kernel();
}

RoundedMinPlusKernel rounded_min_plus_kernel() {
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) return rounded_min_plus_avx2;
#endif
  return min_plus_plain<double>;
}

NearCountKernel near_count_kernel() {
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) return near_count_avx2;
#endif
  return near_count_plain;
}

// Lists the complete sets this machine can run, the plain one first and always present, so that
// they can be run side by side on the same input. The entries of a set are positional: 64-, 32-
// and 16-bit integers, doubles, then the near count.
std::vector<MinPlusKernels> min_plus_kernels() {
  std::vector<MinPlusKernels> kernels = {
      {"plain", min_plus_plain<std::int64_t>, min_plus_plain<std::int32_t>, min_plus_plain<std::int16_t>,
       min_plus_plain<double>, near_count_plain}};
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) {
    kernels.push_back(
        {"avx2", min_plus_avx2, narrow_min_plus_avx2, small_min_plus_avx2, rounded_min_plus_avx2, near_count_avx2});
  }
#endif
  return kernels;
}

}  // namespace coopt
