// The plain loops state what is computed; the AVX-512 ones do the same
// eight values at a time (the AVX2 ones four) and hand every lane that
// needs a decision of its own (a non-finite value, a value off the current
// grid) to the plain code, so all reach the same flags, bounds and places.
#include "cost_survey.h"

#include <cmath>
#include <cstring>

#include "cpu_features.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define COOPT_SURVEY_AVX512 1
#endif

namespace coopt {

double nearest_integer(double y) { return nearest_integer_inline(y); }

bool on_decimal_grid(double x, int places) {
  const double y = x * POWERS_OF_10[places];
  if (!(std::fabs(y) < 1e15)) return false;
  return nearest_integer(y) / POWERS_OF_10[places] == x;
}

namespace {

#ifdef COOPT_SURVEY_AVX512
bool wide_vectors() { return cpu_features().avx512f; }
bool narrow_vectors() { return cpu_features().avx2 && cpu_features().fma; }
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
  if (narrow_vectors()) {
    add_narrow(values, count, 0.0, nullptr);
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
  if (narrow_vectors()) {
    add_narrow(values, count, factor, to);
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

// The AVX2 forms: on_grid_lanes, add_wide and scale_to_int32_wide four
// values at a time, lane masks held as vectors (all ones where a condition
// holds). Lanes past the end are loaded as +inf, which no test takes for
// a finite value.
__attribute__((target("avx2,fma"), always_inline)) static inline __m256d load_or_infinity(
    const double* p, std::size_t left) {
  if (left >= 4) return _mm256_loadu_pd(p);
  double lanes[4] = {__builtin_huge_val(), __builtin_huge_val(), __builtin_huge_val(),
                     __builtin_huge_val()};
  for (std::size_t k = 0; k < left; k++) lanes[k] = p[k];
  return _mm256_loadu_pd(lanes);
}

__attribute__((target("avx2,fma"), always_inline)) static inline __m256d magnitude(__m256d x) {
  return _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL)));
}

// on_grid_lanes' test; returns the lanes of `lanes` off the grid.
__attribute__((target("avx2,fma"), always_inline)) static inline unsigned off_grid_lanes(
    __m256d x, __m256d lanes, int places) {
  const __m256d power = _mm256_set1_pd(POWERS_OF_10[places]);
  const __m256d y = _mm256_mul_pd(x, power);
  const __m256d rounded = _mm256_round_pd(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d on =
      _mm256_and_pd(lanes, _mm256_cmp_pd(magnitude(y), _mm256_set1_pd(1e15), _CMP_LT_OQ));
  const unsigned live = static_cast<unsigned>(_mm256_movemask_pd(lanes));
  if (places == 0) {
    return live & ~static_cast<unsigned>(
                      _mm256_movemask_pd(_mm256_and_pd(on, _mm256_cmp_pd(rounded, x, _CMP_EQ_OQ))));
  }
  const __m256d lo = _mm256_fmsub_pd(x, power, y);
  const __m256d e = magnitude(_mm256_sub_pd(_mm256_sub_pd(rounded, y), lo));
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256i exponent = _mm256_and_si256(bits, _mm256_set1_epi64x(0x7FF0000000000000LL));
  const __m256d half_ulp =
      _mm256_castsi256_pd(_mm256_sub_epi64(exponent, _mm256_set1_epi64x(53LL << 52)));
  const __m256d proven = _mm256_and_pd(
      on, _mm256_cmp_pd(e, _mm256_mul_pd(_mm256_set1_pd(0.999 * POWERS_OF_10[places]), half_ulp),
                        _CMP_LE_OQ));
  // Exponent and sign bits cleared by the shift: a power of two or 0; the
  // exponents compared are non-negative, so a signed comparison serves.
  const __m256i special = _mm256_or_si256(
      _mm256_cmpeq_epi64(_mm256_slli_epi64(bits, 12), _mm256_setzero_si256()),
      _mm256_cmpgt_epi64(_mm256_set1_epi64x(123LL << 52), exponent));
  unsigned decided = static_cast<unsigned>(
      _mm256_movemask_pd(_mm256_andnot_pd(_mm256_castsi256_pd(special), proven)));
  const unsigned open = static_cast<unsigned>(_mm256_movemask_pd(on)) & ~decided;
  if (open) {
    const __m256d back = _mm256_div_pd(rounded, power);
    decided |= open & static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(back, x, _CMP_EQ_OQ)));
  }
  return live & ~decided;
}

// Eight values at a time from k while they all lie on the grid of `places`
// (past every grid: while they are finite), which change only the bounds
// (and `to`); returns where it stopped, at the first four that need more.
__attribute__((target("avx2,fma"))) static std::size_t add_narrow_run(
    const double* values, std::size_t count, std::size_t k, int places, __m256d factor,
    std::int32_t* to, __m256d& least, __m256d& greatest) {
  const __m256d every = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d infinity = _mm256_set1_pd(__builtin_huge_val());
  for (; k + 8 <= count; k += 8) {
    const __m256d x0 = _mm256_loadu_pd(values + k);
    const __m256d x1 = _mm256_loadu_pd(values + k + 4);
    const bool plain =
        places <= MOST_DECIMAL_PLACES
            ? (off_grid_lanes(x0, every, places) | off_grid_lanes(x1, every, places)) == 0
            : _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(magnitude(x0), infinity, _CMP_LT_OQ),
                                               _mm256_cmp_pd(magnitude(x1), infinity,
                                                             _CMP_LT_OQ))) == 0xF;
    if (!plain) break;
    if (to != nullptr) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                       _mm256_cvtpd_epi32(_mm256_mul_pd(x0, factor)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k + 4),
                       _mm256_cvtpd_epi32(_mm256_mul_pd(x1, factor)));
    }
    least = _mm256_min_pd(_mm256_min_pd(least, x0), x1);
    greatest = _mm256_max_pd(_mm256_max_pd(greatest, x0), x1);
  }
  return k;
}

__attribute__((target("avx2,fma"))) void CostSurvey::add_narrow(const double* values,
                                                                std::size_t count, double factor,
                                                                std::int32_t* to) {
  const __m256d infinity = _mm256_set1_pd(__builtin_huge_val());
  const __m256d f = _mm256_set1_pd(factor);
  __m256d least = _mm256_set1_pd(least_);
  __m256d greatest = _mm256_set1_pd(greatest_);
  for (std::size_t k = add_narrow_run(values, count, 0, places_, f, to, least, greatest);
       k < count; k = add_narrow_run(values, count, k + 4, places_, f, to, least, greatest)) {
    // Four values (or the last few) with a lane that needs a decision of its own.
    const std::size_t left = count - k;
    const unsigned live = left >= 4 ? 0xFu : (1u << left) - 1u;
    const __m256d x = load_or_infinity(values + k, left);
    const __m256d finite = _mm256_cmp_pd(magnitude(x), infinity, _CMP_LT_OQ);
    if (to != nullptr) {
      // Nearest, ties to even; 0x80000000 where it cannot convert.
      const __m128i n = _mm256_cvtpd_epi32(_mm256_mul_pd(x, f));
      if (left >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), n);
      } else {
        std::int32_t lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), n);
        for (std::size_t lane = 0; lane < left; lane++) to[k + lane] = lanes[lane];
      }
    }
    least = _mm256_blendv_pd(least, _mm256_min_pd(least, x), finite);
    greatest = _mm256_blendv_pd(greatest, _mm256_max_pd(greatest, x), finite);
    const unsigned finite_lanes = static_cast<unsigned>(_mm256_movemask_pd(finite));
    if (finite_lanes != live) {
      for (unsigned lanes = live & ~finite_lanes; lanes != 0; lanes &= lanes - 1) {
        add_plain(values + k + __builtin_ctz(lanes), 1);
      }
    }
    if (places_ > MOST_DECIMAL_PLACES) continue;
    for (unsigned lanes = off_grid_lanes(x, finite, places_); lanes != 0; lanes &= lanes - 1) {
      fit_grid(values[k + __builtin_ctz(lanes)]);
    }
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, least);
  for (const double lane : lanes) least_ = lane < least_ ? lane : least_;
  _mm256_storeu_pd(lanes, greatest);
  for (const double lane : lanes) greatest_ = lane > greatest_ ? lane : greatest_;
}

__attribute__((target("avx2,fma"))) static void scale_to_int32_narrow(const double* from,
                                                                      std::size_t count,
                                                                      double factor,
                                                                      std::int32_t forbidden,
                                                                      std::int32_t* to) {
  const __m256d f = _mm256_set1_pd(factor);
  const __m256d infinity = _mm256_set1_pd(__builtin_huge_val());
  const __m128i big = _mm_set1_epi32(forbidden);
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d y = _mm256_mul_pd(_mm256_loadu_pd(from + k), f);
    const __m256d barred = _mm256_cmp_pd(y, infinity, _CMP_EQ_OQ);
    const __m128i barred_lanes = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
        _mm256_castpd_si256(barred), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
    const __m128i n = _mm_blendv_epi8(_mm256_cvtpd_epi32(y), big, barred_lanes);
    // to may be from's own bytes: these 16 land on the 32 just read.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), n);
  }
  for (; k < count; k++) {
    const double y = from[k] * factor;
    const std::int32_t n =
        y == __builtin_huge_val() ? forbidden : static_cast<std::int32_t>(nearest_integer(y));
    std::memcpy(to + k, &n, sizeof n);
  }
}

// Four at a time from the end: the 32 bytes written at out + j land on the
// integers j..j + 7 (in place), all read by now.
__attribute__((target("avx2"))) static void int32_differences_to_doubles_narrow(
    const std::int32_t* n, std::int32_t u, const std::int32_t* v, std::size_t count,
    double divisor, double* out) {
  const __m256d by = _mm256_set1_pd(divisor);
  const __m128i own = _mm_set1_epi32(u);
  const bool divide = divisor != 1.0;  // x / 1 is x: integers skip the divisions
  std::size_t j = count;
  for (; j >= 4; j -= 4) {
    const __m128i cost = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + j - 4));
    const __m128i price = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j - 4));
    const __m256d reduced = _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_sub_epi32(cost, own), price));
    _mm256_storeu_pd(out + j - 4, divide ? _mm256_div_pd(reduced, by) : reduced);
  }
  for (; j > 0; j--) {
    std::int32_t cost;
    std::memcpy(&cost, n + j - 1, sizeof cost);
    out[j - 1] = static_cast<double>(cost - u - v[j - 1]) / divisor;
  }
}

#else

void CostSurvey::add_wide(const double* values, std::size_t count, double, std::int32_t*) {
  add_plain(values, count);
}

void CostSurvey::add_narrow(const double* values, std::size_t count, double, std::int32_t*) {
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
  if (narrow_vectors()) {
    scale_to_int32_narrow(from, count, factor, forbidden, to);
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

void int32_differences_to_doubles(const std::int32_t* n, std::int32_t u, const std::int32_t* v,
                                  std::size_t count, double divisor, double* out) {
#ifdef COOPT_SURVEY_AVX512
  if (cpu_features().avx2) {
    int32_differences_to_doubles_narrow(n, u, v, count, divisor, out);
    return;
  }
#endif
  for (std::size_t j = count; j > 0; j--) {
    std::int32_t cost;
    std::memcpy(&cost, n + j - 1, sizeof cost);  // the bytes may alias out's
    out[j - 1] = static_cast<double>(cost - u - v[j - 1]) / divisor;
  }
}

void replace_int32(std::int32_t* values, std::size_t count, std::int32_t from, std::int32_t to) {
  for (std::size_t k = 0; k < count; k++) values[k] = values[k] == from ? to : values[k];
}

}  // namespace coopt
