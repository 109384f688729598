// Two passes over the costs: the first finds the common scale and the size
// of the largest scaled value, the second writes the scaled values straight
// into the vector of the chosen width. Nothing per cell is kept between the
// passes, so the scaled matrix is the only copy.
#include "exact_costs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace coopt {

namespace {

using u128 = unsigned __int128;

constexpr int kMaxDecimalDigits = 15;
const double kLog2Of5 = std::log2(5.0);

// Strips the factors 2 and 5 out of p into a and b.
void strip_two_and_five(ExactValue& value) {
  while (value.p % 2 == 0) {
    value.p /= 2;
    value.a++;
  }
  while (value.p % 5 == 0) {
    value.p /= 5;
    value.b++;
  }
}

// F in the header: every sum the solver forms stays below X * F / 2.
u128 sum_factor(int rows) { return static_cast<u128>(2 * std::max(rows + 1, 32)); }

// |value| * 2^shift2 * 5^shift5, or false on passing 2^128.
bool scaled_magnitude(const ExactValue& value, int shift2, int shift5, u128& out) {
  u128 x = value.p;
  for (int k = 0; k < shift5; k++) {
    if (__builtin_mul_overflow(x, static_cast<u128>(5), &x)) return false;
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
  if (magnitude < 1e15 && magnitude == std::trunc(magnitude)) {
    value.p = static_cast<std::uint64_t>(magnitude);
    strip_two_and_five(value);
    return value;
  }

  char text[64];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, magnitude);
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

  if (significant <= kMaxDecimalDigits) {
    value.p = digits;
    value.a = exponent;
    value.b = exponent;
    strip_two_and_five(value);
    return value;
  }
  // More digits than anyone types: the binary value is meant.
  int binary_exponent = 0;
  const double mantissa = std::frexp(magnitude, &binary_exponent);
  value.p = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  value.a = binary_exponent - 53;
  strip_two_and_five(value);
  return value;
}

__int128 ScaledCosts::at(int i, int j) const {
  const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                        static_cast<std::size_t>(j);
  return width == Width::int64 ? static_cast<__int128>(values64[k]) : values128[k];
}

std::optional<ScaledCosts> scale_to_integers(const Matrix<double>& costs) {
  const int rows = costs.m_rows;
  const int columns = costs.m_columns;

  // Pass 1: the least powers of 2 and 5, and log2 of the largest value
  // before scaling.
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
          std::log2(static_cast<double>(value.p)) + value.a + value.b * kLog2Of5;
      largest_log2 = std::max(largest_log2, log2_value);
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

  // log2(X * F), close enough to decide the width away from the borders;
  // near a border the values go to 128 bits and are narrowed once X is
  // known exactly.
  const u128 factor = sum_factor(rows);
  const double log2_bound = all_zero ? 0.0
                                     : largest_log2 + shift_a + shift_b * kLog2Of5 +
                                           std::log2(static_cast<double>(factor));
  if (log2_bound > 126.5) return std::nullopt;
  const bool surely_64 = log2_bound < 61.5;
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  if (surely_64) {
    scaled.values64.resize(cells);
  } else {
    scaled.values128.resize(cells);
  }

  // Pass 2: the scaled values, exactly.
  u128 largest = 0;
  std::size_t k = 0;
  for (int i = 0; i < rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < columns; j++, k++) {
      const ExactValue value = exact_value(row[j]);
      u128 magnitude = 0;
      if (!scaled_magnitude(value, value.a + shift_a, value.b + shift_b, magnitude) ||
          magnitude > (static_cast<u128>(1) << 126)) {
        return std::nullopt;
      }
      largest = std::max(largest, magnitude);
      const __int128 signed_value =
          value.negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
      if (surely_64) {
        scaled.values64[k] = static_cast<std::int64_t>(signed_value);
      } else {
        scaled.values128[k] = signed_value;
      }
    }
  }
  if (surely_64) return scaled;
  if (largest > (static_cast<u128>(1) << 126) / factor) return std::nullopt;
  if (largest <= (static_cast<u128>(1) << 62) / factor) {
    scaled.values64.resize(cells);
    for (std::size_t c = 0; c < cells; c++) {
      scaled.values64[c] = static_cast<std::int64_t>(scaled.values128[c]);
    }
    std::vector<__int128>().swap(scaled.values128);
  } else {
    scaled.width = Width::int128;
  }
  return scaled;
}

__int128 exact_alignment_cost(const ScaledCosts& costs, const std::vector<int>& alignment) {
  __int128 sum = 0;
  for (std::size_t i = 0; i < alignment.size(); i++) {
    sum += costs.at(static_cast<int>(i), alignment[i]);
  }
  return sum;
}

}  // namespace coopt
