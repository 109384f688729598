// The exact scaling as it was first written, kept as the model (see
// cell_by_cell_scaling.h): two passes, every cell through exact_value.
#include "cell_by_cell_scaling.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <bit>
#include <utility>
#include <vector>

#include "big_natural.h"

namespace model {

using coopt::ExactValue;
using coopt::Matrix;
using coopt::ScaledCosts;
using coopt::Width;

namespace {

using u128 = unsigned __int128;

constexpr int MAX_DECIMAL_DIGITS = 15;
const double LOG2_OF_5 = std::log2(5.0);

// Strips the factors 2 and 5 out of p into a and b.
void strip_two_and_five(ExactValue& value) {
  const int twos = std::countr_zero(value.p);
  value.p >>= twos;
  value.a += twos;
  while (value.p % 5 == 0) {
    value.p /= 5;
    value.b++;
  }
}

// More digits than anyone types: the binary value is meant.
ExactValue binary_value(double magnitude, ExactValue value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);  // magnitude > 0: no sign bit
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) {  // subnormal
    value.p = fraction;
    value.a = -1074;
  } else {
    value.p = fraction | (std::uint64_t{1} << 52);
    value.a = biased - 1075;
  }
  value.b = 0;
  strip_two_and_five(value);
  return value;
}

constexpr double POWERS_OF_10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// x / 10^e in one correctly rounded operation, |e| <= 22.
double shift_decimal(double x, int e) {
  return e < 0 ? x * POWERS_OF_10[-e] : x / POWERS_OF_10[e];
}

// Whether the shortest decimal of magnitude has at most 15 significant
// digits, without printing it; nullopt when this quick test cannot tell.
// Let e = floor(log10 x) - 14 and t = x / 10^e, with t safely inside
// (10^14, 10^15). A decimal of at most 15 digits that rounds to x is within
// half an ulp (2^-53 relative) of x, so it is G * 10^e for an integer G, and
// two such decimals would differ by 10^-15 relative or more: there is at
// most one, G is the nearest integer to t (t is off by less than 0.25 after
// one rounding), and it rounds to x iff G * 10^e, formed in one correctly
// rounded operation on exact operands (G < 2^53, |e| <= 22), gives x back.
// On true, value holds p = G, a = b = e.
std::optional<bool> decimal_on_grid(double magnitude, ExactValue& value) {
  if (!(magnitude >= 1e-8 && magnitude < 1e36)) return std::nullopt;
  // floor(log10 x) is floor(E log10 2) or one more, E the binary exponent.
  const int binary = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
  int e = static_cast<int>(std::floor(binary * 0.30102999566398120)) - 14;
  if (e < -22 || e > 21) return std::nullopt;
  double t = shift_decimal(magnitude, e);
  if (t >= 1e15) t = shift_decimal(magnitude, ++e);
  if (!(t >= 1.000001e14 && t <= 9.99999e14)) return std::nullopt;  // near a power of 10
  // Round to nearest: below 2^52 adding and removing 2^52 leaves an integer.
  constexpr double TWO_TO_52 = 4503599627370496.0;
  const double g = (t + TWO_TO_52) - TWO_TO_52;
  if (shift_decimal(g, -e) != magnitude) return false;
  value.p = static_cast<std::uint64_t>(g);
  value.a = e;
  value.b = e;
  return true;
}

// F in the header: every sum the solver forms stays below X * F / 2.
u128 sum_factor(int rows) { return static_cast<u128>(2 * std::max(rows + 1, 32)); }

// 5^k for k = 0 .. 55 (5^55 < 2^128 < 5^56).
struct PowersOf5 {
  u128 value[56];
  constexpr PowersOf5() : value() {
    value[0] = 1;
    for (int k = 1; k < 56; k++) value[k] = value[k - 1] * 5;
  }
};
constexpr PowersOf5 POWERS_OF_5;

// |value| * 2^shift2 * 5^shift5, or false on passing 2^128.
bool scaled_magnitude(const ExactValue& value, int shift2, int shift5, u128& out) {
  u128 x = value.p;
  if (x != 0 && shift5 > 0) {
    if (shift5 >= 56 || __builtin_mul_overflow(x, POWERS_OF_5.value[shift5], &x)) return false;
  }
  if (x != 0 && shift2 > 0) {
    if (shift2 >= 128) return false;
    const u128 limit = ~static_cast<u128>(0) >> shift2;
    if (x > limit) return false;
    x <<= shift2;
  }
  out = x;
  return true;
}

}  // namespace

ExactValue exact_value(double cost) {
  ExactValue value;
  if (cost == 0.0) return value;
  value.negative = cost < 0.0;
  const double magnitude = std::fabs(cost);
  // Integers below 10^15 have at most 15 digits: the decimal is the value.
  if (magnitude < 1e15 &&
      static_cast<double>(static_cast<std::int64_t>(magnitude)) == magnitude) {
    value.p = static_cast<std::uint64_t>(magnitude);
    strip_two_and_five(value);
    return value;
  }

  if (const std::optional<bool> decimal = decimal_on_grid(magnitude, value)) {
    if (*decimal) {
      strip_two_and_five(value);
      return value;
    }
    return binary_value(magnitude, value);
  }

  char text[64];
  // Scientific: the fewest significant digits (plain to_chars may print
  // every digit of a large integer in fixed notation).
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  const char* const end = written.ptr;
  // The value is digits * 10^exponent; trailing zeros are held back in
  // pending (fixed notation can print more zeros than 64 bits hold).
  std::uint64_t digits = 0;
  int significant = 0;
  int exponent = 0;
  int pending = 0;
  bool fraction = false;
  const char* c = text;
  for (; c != end && *c != 'e'; ++c) {
    if (*c == '.') {
      fraction = true;
      continue;
    }
    const int d = *c - '0';
    if (fraction) exponent--;
    if (d == 0) {
      if (significant > 0) pending++;  // leading zeros carry no digit
      continue;
    }
    for (; pending > 0; pending--, significant++) digits *= 10;
    digits = digits * 10 + static_cast<std::uint64_t>(d);
    significant++;
  }
  exponent += pending;
  if (c != end) {  // "e+NN" or "e-NN"
    int e = 0;
    std::from_chars(c + (c[1] == '+' ? 2 : 1), end, e);
    exponent += e;
  }

  if (significant <= MAX_DECIMAL_DIGITS) {
    value.p = digits;
    value.a = exponent;
    value.b = exponent;
    strip_two_and_five(value);
    return value;
  }
  return binary_value(magnitude, value);
}

namespace {

// The common case in one cheap pass: every cost an integer small enough to
// be its own scaled value (scale 1; 10^0 * 2^0 makes every cost an integer,
// and the least scale is only needed when the plain one does not fit).
std::optional<ScaledCosts> plain_integers(const Matrix<double>& costs) {
  const int rows = costs.m_rows;
  const int columns = costs.m_columns;
  const double limit = static_cast<double>((static_cast<u128>(1) << 62) / sum_factor(rows));
  for (int i = 0; i < rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < columns; j++) {
      if (!(std::fabs(row[j]) <= limit) || row[j] != std::trunc(row[j])) return std::nullopt;
    }
  }
  ScaledCosts scaled;
  scaled.rows = rows;
  scaled.columns = columns;
  // Reserved and appended: no zero fill ahead of the real values.
  scaled.values64.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (int i = 0; i < rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < columns; j++) scaled.values64.push_back(static_cast<std::int64_t>(row[j]));
  }
  return scaled;
}

// Every cell's exact scaled magnitude as a big natural; the width the
// largest needs by the rule X * F <= 2^(bits - 2).
Width wide_width(const coopt::BigNatural& largest, int rows) {
  coopt::BigNatural bound = largest;
  bound.multiply_by(static_cast<std::uint64_t>(sum_factor(rows)));
  for (const auto& [width, bits] : {std::pair{Width::int256, 256}, std::pair{Width::int1024, 1024}}) {
    coopt::BigNatural limit(1);
    limit.shift_left(bits - 2);
    if (coopt::compare(bound, limit) <= 0) return width;
  }
  return Width::int3072;
}

template <class T>
void fill_wide(const std::vector<coopt::BigNatural>& magnitudes, const std::vector<bool>& negative,
               coopt::LargeVector<T>& values) {
  for (std::size_t k = 0; k < magnitudes.size(); k++) {
    T x(0);
    const auto& limbs = magnitudes[k].limbs();
    for (std::size_t l = 0; l < limbs.size(); l++) x.set_limb(static_cast<int>(l), limbs[l]);
    values.push_back(negative[k] ? -x : x);
  }
}

std::optional<ScaledCosts> wide_scaling(const Matrix<double>& costs, ScaledCosts scaled,
                                        int shift_a, int shift_b) {
  std::vector<coopt::BigNatural> magnitudes;
  std::vector<bool> negative;
  coopt::BigNatural largest;
  for (int i = 0; i < costs.m_rows; i++) {
    for (int j = 0; j < costs.m_columns; j++) {
      const ExactValue value = exact_value(costs.m_matrix[i][j]);
      coopt::BigNatural m(value.p);
      m.multiply_by_power_of_5(value.b + shift_b);
      m.shift_left(value.a + shift_a);
      if (coopt::compare(largest, m) < 0) largest = m;
      magnitudes.push_back(std::move(m));
      negative.push_back(value.negative);
    }
  }
  scaled.width = wide_width(largest, costs.m_rows);
  switch (scaled.width) {
    case Width::int256: fill_wide(magnitudes, negative, scaled.values256); break;
    case Width::int1024: fill_wide(magnitudes, negative, scaled.values1024); break;
    default: fill_wide(magnitudes, negative, scaled.values3072); break;
  }
  return scaled;
}

}  // namespace

std::optional<ScaledCosts> scale_to_integers(const Matrix<double>& costs, Width widest) {
  if (std::optional<ScaledCosts> plain = plain_integers(costs)) return plain;
  const int rows = costs.m_rows;
  const int columns = costs.m_columns;
  const double log2_factor = std::log2(static_cast<double>(sum_factor(rows)));

  // Pass 1: the least powers of 2 and 5, and log2 of the largest value
  // before scaling, from above (bit_width(p) > log2(p) >= bit_width(p) - 1).
  int least_a = std::numeric_limits<int>::max();
  int least_b = std::numeric_limits<int>::max();
  double largest_log2 = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < columns; j++) {
      if (!std::isfinite(row[j])) return std::nullopt;
      const ExactValue value = exact_value(row[j]);
      if (value.p == 0) continue;
      least_a = std::min(least_a, value.a);
      least_b = std::min(least_b, value.b);
      const double log2_value =
          static_cast<int>(std::bit_width(value.p)) + value.a + value.b * LOG2_OF_5;
      largest_log2 = std::max(largest_log2, log2_value);
    }
    // The bound below only grows with more values: a caller that wants 64
    // bits or nothing learns early that it gets nothing.
    if (widest <= Width::int64 &&
        largest_log2 - least_a - least_b * LOG2_OF_5 + log2_factor - 1.0 > 62.001) {
      return std::nullopt;
    }
  }
  ScaledCosts scaled;
  scaled.rows = rows;
  scaled.columns = columns;
  const bool all_zero = least_a == std::numeric_limits<int>::max();
  const int shift_a = all_zero ? 0 : -least_a;  // S = 2^shift_a * 5^shift_b
  const int shift_b = all_zero ? 0 : -least_b;
  scaled.decimal_exponent = shift_b;
  scaled.binary_exponent = shift_a - shift_b;

  // log2(X * F) lies in (upper - 1, upper]; the width is plain unless X * F
  // falls within a factor 2 below 2^62 or 2^126, where one more pass finds
  // X exactly before anything is stored.
  const u128 factor = sum_factor(rows);
  const double upper = all_zero ? 0.0
                                : largest_log2 + shift_a + shift_b * LOG2_OF_5 +
                                      std::log2(static_cast<double>(factor));
  const auto scaled_value = [&](double cost, u128& magnitude) {
    const ExactValue value = exact_value(cost);
    if (!scaled_magnitude(value, value.a + shift_a, value.b + shift_b, magnitude)) return false;
    return true;
  };
  if (upper - 1.0 > 126.001) {
    if (widest <= Width::int128) return std::nullopt;
    return wide_scaling(costs, std::move(scaled), shift_a, shift_b);
  }
  const u128 limit64 = (static_cast<u128>(1) << 62) / factor;
  const u128 limit128 = (static_cast<u128>(1) << 126) / factor;
  bool use64 = upper < 61.999;
  if (!use64 && (upper - 1.0 < 62.001 || upper > 125.999 || widest <= Width::int64)) {
    u128 largest = 0;
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) {
        u128 magnitude = 0;
        if (!scaled_value(costs.m_matrix[i][j], magnitude) || magnitude > limit128) {
          if (widest <= Width::int128) return std::nullopt;
          return wide_scaling(costs, std::move(scaled), shift_a, shift_b);
        }
        largest = std::max(largest, magnitude);
      }
    }
    use64 = largest <= limit64;
    if (!use64 && widest <= Width::int64) return std::nullopt;
  }
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  // Reserved and appended: no zero fill ahead of the real values.
  if (use64) {
    scaled.values64.reserve(cells);
  } else {
    scaled.width = Width::int128;
    scaled.values128.reserve(cells);
  }

  // Pass 2: the scaled values, exactly.
  for (int i = 0; i < rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < columns; j++) {
      u128 magnitude = 0;
      if (!scaled_value(row[j], magnitude) || magnitude > (use64 ? limit64 : limit128)) {
        return std::nullopt;
      }
      const __int128 signed_value = row[j] < 0.0 ? -static_cast<__int128>(magnitude)
                                                 : static_cast<__int128>(magnitude);
      if (use64) {
        scaled.values64.push_back(static_cast<std::int64_t>(signed_value));
      } else {
        scaled.values128.push_back(signed_value);
      }
    }
  }
  return scaled;
}

}  // namespace model
