// Exact scaled values written back in the costs' own units: as the exact
// decimal, as the nearest double, and as the shortest text of that double.
#include "exact_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "big_natural.h"
#include "decimal_lexer.h"
#include "number_tables.h"
#include "quotient_double.h"

namespace coopt {

using u128 = unsigned __int128;
using u64 = std::uint64_t;

namespace {

// |x| and whether x < 0.
template <class T>
BigNatural magnitude_of(T x, bool& negative) {
  negative = x < T(0);
  const T m = negative ? -x : x;
  if constexpr (is_wide_integer<T>::value) {
    std::vector<u64> limbs(static_cast<std::size_t>(T::LIMBS));
    for (int k = 0; k < T::LIMBS; k++) limbs[static_cast<std::size_t>(k)] = m.limb(k);
    return BigNatural(std::move(limbs));
  } else {
    return BigNatural(static_cast<u128>(m));
  }
}

}  // namespace

template <class T>
std::string decimal_text(T scaled, int decimal_exponent, int binary_exponent) {
  bool negative = false;
  BigNatural n = magnitude_of(scaled, negative);
  // scaled / (10^d * 2^b) == n / 10^places
  int places = decimal_exponent;
  if (binary_exponent > 0) {
    n.multiply_by_power_of_5(binary_exponent);
    places += binary_exponent;
  } else {
    n.shift_left(-binary_exponent);
  }
  std::string digits = n.decimal();
  if (n.is_zero()) return "0";
  if (places <= 0) {
    digits.append(static_cast<std::size_t>(-places), '0');
  } else {
    if (digits.size() <= static_cast<std::size_t>(places)) {
      digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.') digits.pop_back();
  }
  return negative ? "-" + digits : digits;
}

template <class T>
double nearest_double(T scaled, int decimal_exponent, int binary_exponent) {
  if constexpr (!is_wide_integer<T>::value) {
    // One correctly rounded operation on exact operands where there is one:
    // an integer below 2^53 times or over a power of ten up to 10^22, or
    // any integer (converted with one rounding) times a power of two that
    // keeps it a normal double.
    const bool small = scaled > T(-(std::int64_t{1} << 53)) && scaled < T(std::int64_t{1} << 53);
    if (binary_exponent == 0 && small && decimal_exponent >= -22 && decimal_exponent <= 22) {
      const double x = static_cast<double>(scaled);
      return decimal_exponent >= 0 ? x / POWERS_OF_10[decimal_exponent] : x * POWERS_OF_10[-decimal_exponent];
    }
    if (decimal_exponent == 0) {
      if (scaled == T(0)) return 0.0;
      const double x = std::ldexp(static_cast<double>(scaled), -binary_exponent);
      if (std::fabs(x) >= std::numeric_limits<double>::min() && std::isfinite(x)) return x;
    }
  }
  if (const std::optional<double> quotient = quotient_double(scaled, decimal_exponent, binary_exponent)) {
    return *quotient;
  }
  // The C library reads decimals correctly rounded, however long.
  return std::strtod(decimal_text(scaled, decimal_exponent, binary_exponent).c_str(), nullptr);
}

std::string shortest_text(double value) {
  if (value == 0.0) return "0";
  char text[64];
  // Scientific gives the fewest significant digits; they are then set out
  // without an exponent.
  const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  const DecimalToken token = lex_decimal(text, end);
  std::string digits;
  for (const char* c = token.mantissa_begin; c < token.mantissa_end; c++) {
    if (*c != '.') digits.push_back(*c);
  }
  // The value is digits * 10^exponent, digits without trailing zeros.
  std::int64_t exponent = token.exponent;
  for (; digits.size() > 1 && digits.back() == '0'; digits.pop_back()) exponent++;
  const std::int64_t point = static_cast<std::int64_t>(digits.size()) + exponent;  // digits before the point
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (exponent >= 0) {
    out = digits + std::string(static_cast<std::size_t>(exponent), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return token.negative ? "-" + out : out;
}

template <class T>
std::string rounded_decimal_text(T scaled, int decimal_exponent, int binary_exponent) {
  return shortest_text(nearest_double(scaled, decimal_exponent, binary_exponent));
}

#define COOPT_EXACT_TEXT(T)                                \
  template std::string decimal_text(T, int, int);          \
  template double nearest_double(T, int, int);             \
  template std::string rounded_decimal_text(T, int, int);
COOPT_EXACT_TEXT(std::int64_t)
COOPT_EXACT_TEXT(__int128)
COOPT_EXACT_TEXT(Int256)
COOPT_EXACT_TEXT(Int1024)
COOPT_EXACT_TEXT(Int3072)
#undef COOPT_EXACT_TEXT

}  // namespace coopt
