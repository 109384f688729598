// The plain loops state what is computed; the AVX-512 ones do the same
// eight values at a time and hand every lane that needs a decision of its
// own (a non-finite value, a value off the current grid) to the plain
// code, so both reach the same flags, bounds and places.
#include "cost_survey.h"

#include <cmath>
#include <cstring>

#include "cpu_features.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define COOPT_SURVEY_AVX512 1
#endif

namespace coopt {

double nearest_integer(double y) {
  const double shift = std::copysign(4503599627370496.0, y);
  return (y + shift) - shift;
}

bool on_decimal_grid(double x, int places) {
  const double y = x * POWERS_OF_10[places];
  if (!(std::fabs(y) < 1e15)) return false;
  return nearest_integer(y) / POWERS_OF_10[places] == x;
}

namespace {

#ifdef COOPT_SURVEY_AVX512
bool wide_vectors() { return cpu_features().avx512f; }
#endif

}  // namespace

void CostSurvey::fit_grid(double x) {
  // A value of k places lies on every finer grid while |x| 10^places stays
  // below 10^15 (places() checks that of the largest), so the values before
  // it stay on the grid it raises places_ to.
  // Below 1 in magnitude, the finest grid holds a value of any grid, so
  // one test settles a value on none (most reals) at once.
  if (places_ < MOST_DECIMAL_PLACES && std::fabs(x) < 1.0 && !on_decimal_grid(x, MOST_DECIMAL_PLACES)) {
    places_ = MOST_DECIMAL_PLACES + 1;
    return;
  }
  while (places_ <= MOST_DECIMAL_PLACES && !on_decimal_grid(x, places_)) places_++;
}

void CostSurvey::add(const double* values, std::size_t count) {
#ifdef COOPT_SURVEY_AVX512
  if (wide_vectors()) {
    add_wide(values, count, 0.0, nullptr);
    return;
  }
#endif
  add_plain(values, count);
}

void CostSurvey::add_scaled(const double* values, std::size_t count, double factor,
                            std::int32_t* to) {
#ifdef COOPT_SURVEY_AVX512
  if (wide_vectors()) {
    add_wide(values, count, factor, to);
    return;
  }
#endif
  add_plain(values, count);
  for (std::size_t k = 0; k < count; k++) {
    const double y = values[k] * factor;
    to[k] = std::fabs(y) < 2147483647.0 ? static_cast<std::int32_t>(nearest_integer(y)) : UNSCALED;
  }
}

void CostSurvey::merge(const CostSurvey& other) {
  any_nan = any_nan || other.any_nan;
  any_positive_infinity = any_positive_infinity || other.any_positive_infinity;
  any_negative_infinity = any_negative_infinity || other.any_negative_infinity;
  least_ = other.least_ < least_ ? other.least_ : least_;
  greatest_ = other.greatest_ > greatest_ ? other.greatest_ : greatest_;
  // Each part's grid is the coarsest its values lie on; the finer holds both
  // (within the magnitude places() checks).
  places_ = other.places_ > places_ ? other.places_ : places_;
}

void CostSurvey::add_plain(const double* values, std::size_t count) {
  for (std::size_t k = 0; k < count; k++) {
    const double x = values[k];
    if (x - x == 0.0) {  // finite
      least_ = x < least_ ? x : least_;
      greatest_ = x > greatest_ ? x : greatest_;
      fit_grid(x);
    } else if (x == __builtin_huge_val()) {
      any_positive_infinity = true;
    } else if (x == -__builtin_huge_val()) {
      any_negative_infinity = true;
    } else {
      any_nan = true;
    }
  }
}

#ifdef COOPT_SURVEY_AVX512

// Whether N / 10^places rounds to x, mostly without a division: with
// y = x * 10^places rounded and N = y rounded to an integer,
// e = N - x 10^places is held exactly as (N - y) - lo, lo = fma(x,
// 10^places, -y) the product's rounding error; N / 10^places rounds to x
// when |e| < t = 10^places ulp(x) / 2. |e| is formed with one rounding
// (relative 2^-53), so |e| <= 0.999 t (0.999 10^places rounded, times
// ulp(x) / 2, a power of two) proves it; the rest (|e| near t or beyond,
// a power of two x, whose lower neighbour is nearer, 0, and values below
// 2^-900) is decided by the division itself.
__attribute__((target("avx512f"))) static __mmask8 on_grid_lanes(__m512d x, __mmask8 lanes,
                                                                   int places) {
  const __m512d power = _mm512_set1_pd(POWERS_OF_10[places]);
  const __m512d y = _mm512_mul_pd(x, power);
  const __m512d rounded =
      _mm512_mask_roundscale_pd(y, 0xFF, y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __mmask8 on =
      _mm512_mask_cmp_pd_mask(lanes, _mm512_abs_pd(y), _mm512_set1_pd(1e15), _CMP_LT_OQ);
  if (places == 0) {
    on = _mm512_mask_cmp_pd_mask(on, rounded, x, _CMP_EQ_OQ);
    return static_cast<__mmask8>(on | static_cast<__mmask8>(~lanes));
  }
  const __m512d lo = _mm512_fmsub_pd(x, power, y);
  const __m512d e = _mm512_abs_pd(_mm512_sub_pd(_mm512_sub_pd(rounded, y), lo));
  const __m512i bits = _mm512_castpd_si512(x);
  const __m512i exponent = _mm512_and_si512(bits, _mm512_set1_epi64(0x7FF0000000000000LL));
  // 2^(e - 53) for x = 1.f 2^e: ulp(x) / 2.
  const __m512d half_ulp =
      _mm512_castsi512_pd(_mm512_sub_epi64(exponent, _mm512_set1_epi64(53LL << 52)));
  const __mmask8 proven = _mm512_mask_cmp_pd_mask(
      on, e, _mm512_mul_pd(_mm512_set1_pd(0.999 * POWERS_OF_10[places]), half_ulp), _CMP_LE_OQ);
  const __mmask8 special =
      _mm512_mask_cmpeq_epi64_mask(on, _mm512_mask_slli_epi64(bits, 0xFF, bits, 12),
                                   _mm512_setzero_si512()) |
      _mm512_mask_cmplt_epu64_mask(on, exponent, _mm512_set1_epi64(123LL << 52));
  __mmask8 decided = static_cast<__mmask8>(proven & ~special);
  const __mmask8 open = static_cast<__mmask8>(on & ~decided);
  if (open) {
    const __m512d back = _mm512_div_pd(rounded, power);
    decided |= _mm512_mask_cmp_pd_mask(open, back, x, _CMP_EQ_OQ);
  }
  return static_cast<__mmask8>(decided | static_cast<__mmask8>(~lanes));
}

// With `to`, also the scaled copy (the conversion's own rounding is to
// nearest, ties to even; what it cannot convert it makes 0x80000000).
__attribute__((target("avx512f"))) void CostSurvey::add_wide(const double* values,
                                                             std::size_t count, double factor,
                                                             std::int32_t* to) {
  const __m512d infinity = _mm512_set1_pd(__builtin_huge_val());
  const __m512d f = _mm512_set1_pd(factor);
  __m512d least = _mm512_set1_pd(least_);
  __m512d greatest = _mm512_set1_pd(greatest_);
  for (std::size_t k = 0; k < count; k += 8) {
    const std::size_t left = count - k;
    const __mmask8 live = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1u);
    const __m512d x = _mm512_mask_loadu_pd(infinity, live, values + k);
    const __mmask8 finite =
        _mm512_mask_cmp_pd_mask(live, _mm512_abs_pd(x), infinity, _CMP_LT_OQ);
    if (to != nullptr) {
      const __m256i n = _mm512_maskz_cvtpd_epi32(live, _mm512_mul_pd(x, f));
      _mm512_mask_storeu_epi32(to + k, live, _mm512_castsi256_si512(n));
    }
    least = _mm512_mask_min_pd(least, finite, least, x);
    greatest = _mm512_mask_max_pd(greatest, finite, greatest, x);
    if (finite != live) {
      for (unsigned lanes = live & ~finite; lanes != 0; lanes &= lanes - 1) {
        add_plain(values + k + __builtin_ctz(lanes), 1);
      }
    }
    if (places_ > MOST_DECIMAL_PLACES) continue;
    const __mmask8 off = static_cast<__mmask8>(~on_grid_lanes(x, finite, places_));
    for (unsigned lanes = off; lanes != 0; lanes &= lanes - 1) {
      fit_grid(values[k + __builtin_ctz(lanes)]);
    }
  }
  double lanes[8];
  _mm512_storeu_pd(lanes, least);
  for (const double lane : lanes) least_ = lane < least_ ? lane : least_;
  _mm512_storeu_pd(lanes, greatest);
  for (const double lane : lanes) greatest_ = lane > greatest_ ? lane : greatest_;
}

__attribute__((target("avx512f"))) static void scale_to_int32_wide(const double* from,
                                                                   std::size_t count, double factor,
                                                                   std::int32_t forbidden,
                                                                   std::int32_t* to) {
  const __m512d f = _mm512_set1_pd(factor);
  const __m512d infinity = _mm512_set1_pd(__builtin_huge_val());
  const __m256i big = _mm256_set1_epi32(forbidden);
  for (std::size_t k = 0; k < count; k += 8) {
    const std::size_t left = count - k;
    const __mmask8 live = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1u);
    const __m512d y = _mm512_mul_pd(_mm512_maskz_loadu_pd(live, from + k), f);
    const __mmask8 barred = _mm512_mask_cmp_pd_mask(live, y, infinity, _CMP_EQ_OQ);
    // Nearest, ties to even: the conversion's own rounding mode.
    __m256i n = _mm512_mask_cvtpd_epi32(big, static_cast<__mmask8>(~barred), y);
    _mm512_mask_storeu_epi32(to + k, live, _mm512_castsi256_si512(n));
  }
}

#else

void CostSurvey::add_wide(const double* values, std::size_t count, double, std::int32_t*) {
  add_plain(values, count);
}

#endif

void scale_to_int32(const double* from, std::size_t count, double factor, std::int32_t forbidden,
                    std::int32_t* to) {
#ifdef COOPT_SURVEY_AVX512
  if (wide_vectors()) {
    scale_to_int32_wide(from, count, factor, forbidden, to);
    return;
  }
#endif
  for (std::size_t k = 0; k < count; k++) {
    const double y = from[k] * factor;
    const std::int32_t n =
        y == __builtin_huge_val() ? forbidden : static_cast<std::int32_t>(nearest_integer(y));
    std::memcpy(to + k, &n, sizeof n);  // to may alias from
  }
}

void replace_int32(std::int32_t* values, std::size_t count, std::int32_t from, std::int32_t to) {
  for (std::size_t k = 0; k < count; k++) values[k] = values[k] == from ? to : values[k];
}

}  // namespace coopt
