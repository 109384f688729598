// The exact scaling as it was first written, kept as the model (see
// cell_by_cell_scaling.h): two passes, every cell through exact_value.
// What it models is the scaling (the least scale, the width, the values);
// each cost's exact value is production's exact_value, itself checked
// against the double's printed decimal (exact_engine_test.cpp).
#include "cell_by_cell_scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <bit>
#include <utility>
#include <vector>

#include "big_natural.h"
#include "exact_limits.h"
#include "number_tables.h"

namespace model {

using coopt::ExactValue;
using coopt::Matrix;
using coopt::ScaledCosts;
using coopt::Width;

namespace {

using u128 = unsigned __int128;

const double LOG2_OF_5 = std::log2(5.0);

// The double's own value, p * 2^a * 5^b with p prime to 10 (a marked cell's
// value), from
// frexp: m * 2^e with m in [0.5, 1), so m * 2^53 is a whole number.
ExactValue binary_value(double cost) {
  ExactValue value;
  if (cost == 0.0) return value;
  value.negative = cost < 0.0;
  int e = 0;
  const double m = std::frexp(std::fabs(cost), &e);
  value.digits = static_cast<std::uint64_t>(std::ldexp(m, 53));
  value.twos = e - 53;
  const int twos = std::countr_zero(value.digits);
  value.digits >>= twos;
  value.twos += twos;
  for (; value.digits % 5 == 0; value.digits /= 5) value.fives++;
  return value;
}

// The value a cell stands for: exact_value's (the rule, checked against the
// printed decimal in exact_engine_test.cpp), or the binary value when marked.
ExactValue cell_value(const Matrix<double>& costs, const coopt::BinaryCells& marked, int i, int j) {
  const double cost = costs.m_matrix[i][j];
  const std::uint64_t k = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(costs.m_columns) +
                          static_cast<std::uint64_t>(j);
  return marked.marked(k) ? binary_value(cost) : coopt::exact_value(cost);
}

// F in the header: every sum the solver forms stays below X * F / 2
// (the solver's own limit, exact_limits.h).
u128 sum_factor(int rows) { return static_cast<u128>(coopt::sum_factor(rows)); }

using coopt::POWERS_OF_5;  // 5^k for k = 0 .. 55 (5^55 < 2^128 < 5^56)

// |value| * 2^shift2 * 5^shift5, or false on passing 2^128.
bool scaled_magnitude(const ExactValue& value, int shift2, int shift5, u128& out) {
  u128 x = value.digits;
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

std::optional<ScaledCosts> wide_scaling(const Matrix<double>& costs, const coopt::BinaryCells& marked,
                                        ScaledCosts scaled, int shift_a, int shift_b) {
  std::vector<coopt::BigNatural> magnitudes;
  std::vector<bool> negative;
  coopt::BigNatural largest;
  for (int i = 0; i < costs.m_rows; i++) {
    for (int j = 0; j < costs.m_columns; j++) {
      const ExactValue value = cell_value(costs, marked, i, j);
      coopt::BigNatural m(value.digits);
      m.multiply_by_power_of_5(value.fives + shift_b);
      m.shift_left(value.twos + shift_a);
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

std::optional<ScaledCosts> scale_to_integers(const Matrix<double>& costs, Width widest,
                                             const coopt::BinaryCells& marked) {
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
      const ExactValue value = cell_value(costs, marked, i, j);
      if (value.digits == 0) continue;
      least_a = std::min(least_a, value.twos);
      least_b = std::min(least_b, value.fives);
      const double log2_value =
          static_cast<int>(std::bit_width(value.digits)) + value.twos + value.fives * LOG2_OF_5;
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
  const auto scaled_value = [&](int i, int j, u128& magnitude) {
    const ExactValue value = cell_value(costs, marked, i, j);
    if (!scaled_magnitude(value, value.twos + shift_a, value.fives + shift_b, magnitude)) return false;
    return true;
  };
  if (upper - 1.0 > 126.001) {
    if (widest <= Width::int128) return std::nullopt;
    return wide_scaling(costs, marked, std::move(scaled), shift_a, shift_b);
  }
  const u128 limit64 = (static_cast<u128>(1) << 62) / factor;
  const u128 limit128 = (static_cast<u128>(1) << 126) / factor;
  bool use64 = upper < 61.999;
  if (!use64 && (upper - 1.0 < 62.001 || upper > 125.999 || widest <= Width::int64)) {
    u128 largest = 0;
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) {
        u128 magnitude = 0;
        if (!scaled_value(i, j, magnitude) || magnitude > limit128) {
          if (widest <= Width::int128) return std::nullopt;
          return wide_scaling(costs, marked, std::move(scaled), shift_a, shift_b);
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
      if (!scaled_value(i, j, magnitude) || magnitude > (use64 ? limit64 : limit128)) {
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
