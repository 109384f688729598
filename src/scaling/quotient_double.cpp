#include "quotient_double.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "wide_integer.h"

namespace coopt {
namespace {

using u128 = unsigned __int128;

int bit_length(u128 x) {
  const std::uint64_t high = static_cast<std::uint64_t>(x >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const std::uint64_t low = static_cast<std::uint64_t>(x);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// numerator / 5^k and its remainder, 1 <= k <= 27, for a quotient below
// 2^56 (numerator < 5^k * 2^56), by a multiplication with a precomputed
// reciprocal of 5^k instead of a division (which takes several times as
// long): the divisor is shifted to have its top bit set, the numerator
// with it, and the quotient estimated from
// inverse = floor((2^128 - 1) / divisor) - 2^64 is off by at most one
// either way, which the remainder's range tells and corrects.
struct PowerOf5Reciprocal {
  std::uint64_t divisor = 0;  // 5^k << shift, top bit set
  int shift = 0;
  std::uint64_t inverse = 0;
};

constexpr std::array<PowerOf5Reciprocal, 28> POWER_OF_5_RECIPROCALS = [] {
  std::array<PowerOf5Reciprocal, 28> table{};
  std::uint64_t five = 1;
  for (int k = 0; k < 28; k++, five *= 5) {
    const int shift = std::countl_zero(five);
    const std::uint64_t divisor = five << shift;
    table[k] = {divisor, shift, static_cast<std::uint64_t>(~u128(0) / divisor - (u128(1) << 64))};
  }
  return table;
}();

std::pair<std::uint64_t, std::uint64_t> divide_by_power_of_5(u128 numerator, int k) {
  const PowerOf5Reciprocal& r = POWER_OF_5_RECIPROCALS[static_cast<std::size_t>(k)];
  const u128 n = numerator << r.shift;  // below 2^119: the high word is below the divisor
  const std::uint64_t high = static_cast<std::uint64_t>(n >> 64);
  const std::uint64_t low = static_cast<std::uint64_t>(n);
  const u128 estimate = static_cast<u128>(r.inverse) * high + n;
  std::uint64_t quotient = static_cast<std::uint64_t>(estimate >> 64) + 1;
  std::uint64_t remainder = low - quotient * r.divisor;
  if (remainder > static_cast<std::uint64_t>(estimate)) {
    quotient--;
    remainder += r.divisor;
  }
  if (remainder >= r.divisor) {
    quotient++;
    remainder -= r.divisor;
  }
  return {quotient, remainder >> r.shift};
}

// x * 2^e rounded once, as std::ldexp rounds it: a product with a power
// of two rounds the same exact value, and is one instruction where 2^e is a
// normal double (the library call is several times slower, and the regrets
// convert every value they find).
double times_power_of_2(double x, int e) {
  if (e < -1022 || e > 1023) return std::ldexp(x, e);
  return x * std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// x as a double, rounded once: below 2^63 by the processor's conversion,
// which rounds as the 128-bit one does.
double to_double(u128 x) {
  if (x < (u128(1) << 63)) return static_cast<double>(static_cast<std::int64_t>(x));
  return static_cast<double>(x);
}

// (q + f) * 2^e with 0 <= f < 1, f > 0 iff sticky, q >= 2^54: rounded
// once (q's last bit lies below the rounding bit, so setting it for a
// non-zero f rounds as the exact value does).
std::optional<double> rounded(u128 q, bool sticky, int e, bool negative) {
  const double x = times_power_of_2(to_double(q | (sticky ? 1 : 0)), e);
  if (!(std::fabs(x) >= std::numeric_limits<double>::min()) || !std::isfinite(x)) return std::nullopt;
  return negative ? -x : x;
}

}  // namespace

template <class T>
std::optional<double> quotient_double(T scaled, int decimal_exponent, int binary_exponent) {
  if constexpr (is_wide_integer<T>::value) {
    // A value that fits 128 bits (most regrets do) as one.
    const std::uint64_t sign = scaled.negative() ? ~std::uint64_t{0} : 0;
    for (int k = 2; k < T::LIMBS; k++) {
      if (scaled.limb(k) != sign) return std::nullopt;
    }
    const __int128 narrow = static_cast<__int128>((static_cast<u128>(scaled.limb(1)) << 64) | scaled.limb(0));
    if ((narrow < 0) != scaled.negative()) return std::nullopt;
    return quotient_double(narrow, decimal_exponent, binary_exponent);
  } else {
    if (scaled == T(0)) return 0.0;
    const bool negative = scaled < 0;
    const u128 x = negative ? u128(0) - static_cast<u128>(static_cast<__int128>(scaled))
                            : static_cast<u128>(static_cast<__int128>(scaled));
    const int d = decimal_exponent;
    // value = x * 5^-d * 2^-(d + b)
    const int twos = -(d + binary_exponent);
    if (d <= 0) {
      if (-d > 55) return std::nullopt;  // 5^55 < 2^128
      u128 product = x;
      for (int k = 0; k < -d; k++) {
        if (product > (~u128(0)) / 5) return std::nullopt;
        product *= 5;
      }
      // Correctly rounded conversion of an integer, then an exact scaling.
      const double y = times_power_of_2(to_double(product), twos);
      if (!(y >= std::numeric_limits<double>::min()) || !std::isfinite(y)) return std::nullopt;
      return negative ? -y : y;
    }
    if (d > 27) return std::nullopt;  // 5^27 < 2^63
    const std::uint64_t five = POWER_OF_5_RECIPROCALS[static_cast<std::size_t>(d)].divisor >>
                               POWER_OF_5_RECIPROCALS[static_cast<std::size_t>(d)].shift;
    // numerator = x * 2^shift, of 55 + bits(five) bits: the quotient has
    // 55 or 56 bits. With shift < 0 the bits shifted out only add to the
    // sticky bit: x / (five * 2^-shift) = q + (r * 2^-shift + dropped) /
    // (five * 2^-shift), whose fraction stays below 1 and is 0 only when
    // both r and the dropped bits are.
    const int shift = 55 + bit_length(five) - bit_length(x);
    const u128 numerator = shift >= 0 ? x << shift : x >> -shift;
    const bool dropped = shift < 0 && (x & ((u128(1) << -shift) - 1)) != 0;
    const auto [quotient, remainder] = divide_by_power_of_5(numerator, d);
    return rounded(quotient, remainder != 0 || dropped, twos - shift, negative);
  }
}

template std::optional<double> quotient_double(std::int64_t, int, int);
template std::optional<double> quotient_double(__int128, int, int);
template std::optional<double> quotient_double(Int256, int, int);
template std::optional<double> quotient_double(Int1024, int, int);
template std::optional<double> quotient_double(Int3072, int, int);

}  // namespace coopt
