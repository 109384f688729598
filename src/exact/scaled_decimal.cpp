/*
 * Converts between scaled integers and the values they stand for, without rounding through
 * floating point. A small unsigned big integer does the arithmetic: text or a 64-bit number goes
 * in, powers of 2 and 5 are multiplied or divided in, and digits or a 128-bit integer come out.
 * unscaled_text places the decimal point in the digits itself, while scaled_floor starts from the
 * factors that exact_value gives for a double. Signs stay outside the big integer.
 */
#include "scaled_decimal.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "exact_costs.h"

namespace coopt {
namespace {

constexpr std::uint32_t LIMB = 1000000000;  // a limb holds 9 decimal digits

// An unsigned integer in limbs of base 10^9, least significant first.
class Decimal {
 public:
  explicit Decimal(std::uint64_t x) {
    while (x != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(x % LIMB));
      x /= LIMB;
    }
  }
  // Cuts groups of nine from the right, so "12345678901" becomes the limbs 345678901 and 12. Only
  // the last group taken may be shorter. Leading zeros can leave zero limbs on top, hence the
  // trim.
  static Decimal of_digits(const std::string& digits) {
    Decimal d(0);
    for (std::size_t end = digits.size(); end > 0;) {
      const std::size_t begin = end >= 9 ? end - 9 : 0;
      d.limbs_.push_back(static_cast<std::uint32_t>(std::stoul(digits.substr(begin, end - begin))));
      end = begin;
    }
    d.trim();
    return d;
  }

  // factor <= 10^9.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      // With limb < 10^9, factor <= 10^9 and carry <= 10^9, this stays near 10^18 and fits 64
      // bits.
      const std::uint64_t x = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(x % LIMB);
      carry = x / LIMB;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % LIMB));
      carry /= LIMB;
    }
    trim();
  }
  // Floor division; divisor <= 10^9.
  void divide(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (std::size_t k = limbs_.size(); k-- > 0;) {
      // Long division from the top limb down. Since rest < divisor, x / divisor stays below 10^9
      // and fits the limb again.
      const std::uint64_t x = rest * LIMB + limbs_[k];
      limbs_[k] = static_cast<std::uint32_t>(x / divisor);
      rest = x % divisor;
    }
    trim();
  }
  // Multiplies by base^count (base 2 or 5), in steps that fit a limb.
  void multiply_power(std::uint32_t base, int count) {
    const int step = base == 2 ? 29 : 12;  // 2^29, 5^12 < 10^9
    for (; count > 0; count -= step) multiply(power(base, std::min(count, step)));
  }
  void divide_power(std::uint32_t base, int count) {
    const int step = base == 2 ? 29 : 12;
    for (; count > 0; count -= step) divide(power(base, std::min(count, step)));
  }

  std::string digits() const {
    if (limbs_.empty()) return "0";
    std::string s = std::to_string(limbs_.back());
    for (std::size_t k = limbs_.size() - 1; k-- > 0;) {
      const std::string part = std::to_string(limbs_[k]);
      // Lower limbs need their leading zeros: the limbs 5 and 1 print as "1000000005", not "15".
      s += std::string(9 - part.size(), '0') + part;
    }
    return s;
  }
  // The value when below 2^126.
  std::optional<__int128> below_2_126() const {
    if (limbs_.size() > 5) return std::nullopt;  // 10^45 > 2^126
    unsigned __int128 x = 0;
    for (std::size_t k = limbs_.size(); k-- > 0;) x = x * LIMB + limbs_[k];
    if (x >> 126 != 0) return std::nullopt;
    return static_cast<__int128>(x);
  }

 private:
  static std::uint32_t power(std::uint32_t base, int count) {
    std::uint32_t x = 1;
    for (int k = 0; k < count; k++) x *= base;
    return x;
  }
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  // No zero limb on top, and empty for zero: digits() relies on both.
  std::vector<std::uint32_t> limbs_;
};

}  // namespace

std::string integer_text(std::int64_t x) { return integer_text(static_cast<__int128>(x)); }

std::string integer_text(__int128 x) {
  if (x == 0) return "0";
  const bool negative = x < 0;
  // Negated as unsigned, because the magnitude of the least __int128, 2^127, has no signed
  // counterpart.
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(x) : x;
  std::string s;
  for (; m != 0; m /= 10) s.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
  if (negative) s.push_back('-');
  std::reverse(s.begin(), s.end());
  return s;
}

std::string unscaled_text(const std::string& scaled, int decimal_exponent, int binary_exponent) {
  const bool negative = !scaled.empty() && scaled[0] == '-';
  Decimal magnitude = Decimal::of_digits(negative ? scaled.substr(1) : scaled);
  // scaled / (10^D 2^B): with B > 0 that is scaled 5^B / 10^(D + B).
  int fraction_digits = decimal_exponent;
  if (binary_exponent > 0) {
    magnitude.multiply_power(5, binary_exponent);
    fraction_digits += binary_exponent;
  } else {
    magnitude.multiply_power(2, -binary_exponent);
  }
  std::string digits = magnitude.digits();
  // Returned before the sign is added, so zero never reads "-0".
  if (digits == "0") return "0";
  // A negative count means whole powers of ten: "12" with exponents -3 and 0 gives "12000".
  if (fraction_digits < 0) {
    digits.append(static_cast<std::size_t>(-fraction_digits), '0');
    fraction_digits = 0;
  }
  const std::size_t fraction = static_cast<std::size_t>(fraction_digits);
  // Pads so that one digit is left before the point: "5" with three fraction digits becomes
  // "0005", split into "0" and "005".
  if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
  std::string whole = digits.substr(0, digits.size() - fraction);
  std::string part = digits.substr(digits.size() - fraction);
  while (!part.empty() && part.back() == '0') part.pop_back();
  std::string text = negative ? "-" : "";
  text += whole;
  if (!part.empty()) text += "." + part;
  return text;
}

std::optional<__int128> scaled_floor(double value, int decimal_exponent, int binary_exponent) {
  const ExactValue exact = exact_value(value);
  if (exact.p == 0) return 0;
  // p 2^a 5^b * 2^(D + B) 5^D
  const int twos = exact.a + decimal_exponent + binary_exponent;
  const int fives = exact.b + decimal_exponent;
  Decimal x(exact.p);
  // Multiplications first: floor(floor(n / a) / b) == floor(n / (a b)).
  if (twos > 0) x.multiply_power(2, twos);
  if (fives > 0) x.multiply_power(5, fives);
  if (twos < 0) x.divide_power(2, -twos);
  if (fives < 0) x.divide_power(5, -fives);
  return x.below_2_126();
}

}  // namespace coopt
