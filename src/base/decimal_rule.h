// Which number a cost is. A cost is written as a decimal in a file, or held
// as a double in memory; the exact engine solves on exact values, and this
// is the one rule that says which value each cost stands for:
//   - a cost written with at most 15 significant digits is that decimal
//     (0.1 is one tenth, so 0.1 + 0.3 == 0.3 + 0.1 == 0.4 exactly);
//   - a cost written with more is the exact value of the double it reads
//     as (0.29999999999999999 is 0.299999999999999988897769753748..., the
//     double nearest it, not 0.3);
//   - a double with no text (from memory) is its shortest round-trip
//     decimal when that has at most 15 significant digits, and otherwise
//     its exact binary value.
// Significant digits run from the first non-zero digit to the last
// (0.2500 has two). The two forms differ only for a token of more than 15
// digits whose double has a short round-trip text. A file reader marks the
// cells of long tokens in a BinaryCells set beside the matrix (which holds
// no storage for a file of short decimals, so that ordinary files cost
// nothing more), and the exact engine takes those at their binary value.
//
//   double x = 0.29999999999999999;      // read from a file: marked, and
//                                        // the engine takes x's binary value
//   coopt::short_decimal(x)              // {3, -1}: its shortest text is
//                                        // "0.3", what x stands for from memory
#ifndef COOPT_DECIMAL_RULE_H
#define COOPT_DECIMAL_RULE_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "number_tables.h"

namespace coopt {

// The most significant digits a decimal may have and still be taken as
// written.
inline constexpr int MOST_DECIMAL_DIGITS = 15;

// The cells (row-major indices, row * columns + column) whose text had more
// than MOST_DECIMAL_DIGITS significant digits: they stand for their
// double's binary value. A bit per cell, allocated at the first one marked.
class BinaryCells {
 public:
  bool empty() const { return bits_.empty(); }
  bool marked(std::uint64_t cell) const {
    const std::uint64_t word = cell / 64;
    return word < bits_.size() && ((bits_[word] >> (cell % 64)) & 1) != 0;
  }
  void mark(std::uint64_t cell) {
    const std::uint64_t word = cell / 64;
    if (word >= bits_.size()) [[unlikely]] grow(word);
    bits_[word] |= std::uint64_t{1} << (cell % 64);
  }
  // Adds the cells marked in other.
  void merge(const BinaryCells& other) {
    if (other.bits_.size() > bits_.size()) bits_.resize(other.bits_.size(), 0);
    for (std::size_t k = 0; k < other.bits_.size(); k++) bits_[k] |= other.bits_[k];
  }
  void clear() { bits_.clear(); }

 private:
  [[gnu::noinline]] void grow(std::uint64_t word) {
    bits_.resize(std::max<std::uint64_t>(word + 1, 2 * bits_.size()), 0);
  }
  std::vector<std::uint64_t> bits_;
};

// magnitude = digits * 10^exponent, digits > 0 with at most
// MOST_DECIMAL_DIGITS decimal digits.
struct ShortDecimal {
  std::uint64_t digits = 0;
  int exponent = 0;
};

namespace decimal_rule_detail {

// Below 2^52, adding and removing 2^52 rounds to the nearest integer.
inline constexpr double TWO_TO_52 = 4503599627370496.0;

// x / 10^e in one correctly rounded operation, |e| <= 22.
inline double shift_decimal(double x, int e) { return e < 0 ? x * POWERS_OF_10[-e] : x / POWERS_OF_10[e]; }

enum class OnGrid { yes, no, unknown };

// Whether the shortest decimal of magnitude has at most 15 significant
// digits, without printing it; unknown when this quick test cannot tell.
// Let e = floor(log10 x) - 14 and t = x / 10^e, with t safely inside
// (10^14, 10^15). A decimal of at most 15 digits that rounds to x is within
// half an ulp (2^-53 relative) of x, so it is G * 10^e for an integer G, and
// two such decimals would differ by 10^-15 relative or more: there is at
// most one, G is the nearest integer to t (t is off by less than 0.25 after
// one rounding), and it rounds to x iff G * 10^e, formed in one correctly
// rounded operation on exact operands (G < 2^53, |e| <= 22), gives x back.
// On yes, decimal is G * 10^e.
inline OnGrid decimal_on_grid(double magnitude, ShortDecimal& decimal) {
  if (!(magnitude >= 1e-8 && magnitude < 1e36)) return OnGrid::unknown;
  // floor(log10 x) is floor(E log10 2) or one more, E the binary exponent;
  // floor(E log10 2) == (E * 78913) >> 18 for |E| < 1100.
  const int binary = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
  int e = ((binary * 78913) >> 18) - 14;
  if (e < -22 || e > 21) return OnGrid::unknown;
  double t = shift_decimal(magnitude, e);
  if (t >= 1e15) t = shift_decimal(magnitude, ++e);
  if (!(t >= 1.000001e14 && t <= 9.99999e14)) return OnGrid::unknown;  // near a power of 10
  const double g = (t + TWO_TO_52) - TWO_TO_52;
  if (shift_decimal(g, -e) != magnitude) return OnGrid::no;
  decimal = {static_cast<std::uint64_t>(g), e};
  return OnGrid::yes;
}

// The magnitudes decimal_on_grid leaves open: the shortest decimal printed
// and its digits counted.
std::optional<ShortDecimal> printed_short_decimal(double magnitude);

}  // namespace decimal_rule_detail

// The shortest round-trip decimal of a finite magnitude > 0 when it has at
// most MOST_DECIMAL_DIGITS significant digits; nullopt otherwise. Inline:
// the exact scaling asks it of every cell.
[[gnu::always_inline]] inline std::optional<ShortDecimal> short_decimal(double magnitude) {
  using namespace decimal_rule_detail;
  // Integers below 10^15 have at most 15 digits: the decimal is the value.
  if (magnitude < 1e15 && static_cast<double>(static_cast<std::int64_t>(magnitude)) == magnitude) {
    return ShortDecimal{static_cast<std::uint64_t>(magnitude), 0};
  }
  ShortDecimal decimal;
  switch (decimal_on_grid(magnitude, decimal)) {
    case OnGrid::yes: return decimal;
    case OnGrid::no: return std::nullopt;
    case OnGrid::unknown: break;
  }
  return printed_short_decimal(magnitude);
}

}  // namespace coopt

#endif
