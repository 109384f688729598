#include "min_plus.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define COOPT_MIN_PLUS_AVX2
#endif

namespace coopt {
namespace {

void min_plus_plain(std::int64_t* c, const std::int64_t* a, const std::int64_t* b, std::size_t stride,
                    int rows, int columns, int depth) {
  for (int i = 0; i < rows; i++) {
    std::int64_t* out = c + static_cast<std::size_t>(i) * stride;
    const std::int64_t* left = a + static_cast<std::size_t>(i) * stride;
    for (int m = 0; m < depth; m++) {
      const std::int64_t via = left[m];
      const std::int64_t* right = b + static_cast<std::size_t>(m) * stride;
      for (int j = 0; j < columns; j++) out[j] = std::min(out[j], via + right[j]);
    }
  }
}

#ifdef COOPT_MIN_PLUS_AVX2

// AVX2 has no 64-bit minimum: a comparison and a blend take its place.
__attribute__((target("avx2"), always_inline)) inline __m256i least(__m256i x, __m256i y) {
  return _mm256_blendv_epi8(x, y, _mm256_cmpgt_epi64(x, y));
}

// One tile of ROW_TILE x COLUMN_TILE values of c held in registers over the
// whole depth: per step, two vectors of b's row m and one broadcast of a
// per tile row.
__attribute__((target("avx2"))) void min_plus_avx2(std::int64_t* c, const std::int64_t* a,
                                                   const std::int64_t* b, std::size_t stride,
                                                   int rows, int columns, int depth) {
  static_assert(ROW_TILE == 4 && COLUMN_TILE == 8, "the registers below hold a 4 x 8 tile");
  for (int i = 0; i < rows; i += ROW_TILE) {
    const std::int64_t* left = a + static_cast<std::size_t>(i) * stride;
    for (int j = 0; j < columns; j += COLUMN_TILE) {
      std::int64_t* out = c + static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j);
      __m256i tile[ROW_TILE][2];
      for (int r = 0; r < ROW_TILE; r++) {
        tile[r][0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * stride));
        tile[r][1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + r * stride + 4));
      }
      const std::int64_t* right = b + static_cast<std::size_t>(j);
      for (int m = 0; m < depth; m++) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 4));
        for (int r = 0; r < ROW_TILE; r++) {
          const __m256i via = _mm256_set1_epi64x(left[static_cast<std::size_t>(r) * stride + m]);
          tile[r][0] = least(tile[r][0], _mm256_add_epi64(low, via));
          tile[r][1] = least(tile[r][1], _mm256_add_epi64(high, via));
        }
        right += stride;
      }
      for (int r = 0; r < ROW_TILE; r++) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * stride), tile[r][0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * stride + 4), tile[r][1]);
      }
    }
  }
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

#endif

}  // namespace

MinPlusKernel min_plus_kernel() {
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) return min_plus_avx2;
#endif
  return min_plus_plain;
}

std::vector<NamedMinPlusKernel> min_plus_kernels() {
  std::vector<NamedMinPlusKernel> kernels = {{"plain", min_plus_plain}};
#ifdef COOPT_MIN_PLUS_AVX2
  if (has_avx2()) kernels.push_back({"avx2", min_plus_avx2});
#endif
  return kernels;
}

}  // namespace coopt
