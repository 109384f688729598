// Read access to a matrix of scaled costs (exact_costs.h), whichever way
// it is held:
//   - stored: every scaled value in a row-major table of T;
//   - binary doubles (T = __int128 or Int256): the costs' own doubles, when most
//     stand for their binary value (17-digit reals), so that a scaled value
//     is the double's significand times the scale's power of 5, shifted by
//     the double's exponent against the scale's, exactly; the few cells that
//     stand for a short decimal are listed apart with their scaled values.
//     The doubles then are the only copy of the costs: 8 bytes a cell and a
//     bit, not 16 (or 32).
// Readers take a row at a time (into a scratch row they own, for the
// derived way) or a single cell; both give the same values either way.
//
//   const coopt::CostRows<std::int64_t> rows(values);   // a stored table
//   std::vector<std::int64_t> scratch(columns);
//   const std::int64_t* row = rows.row(i, columns, scratch.data());
//   std::int64_t c = rows.at(i, j, columns);
#ifndef COOPT_COST_ROWS_H
#define COOPT_COST_ROWS_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "wide_integer.h"

namespace coopt {

// The widths whose scaled costs may be derived from their doubles.
template <class T>
inline constexpr bool derives_from_doubles = std::is_same_v<T, __int128> || std::is_same_v<T, Int256>;

// How the scaled value of a cell that stands for its double's binary
// value follows from the double x: x * 5^fives * 2^twos, exactly an integer
// (fives >= 0, 5^fives below 2^64). The cells that stand for a decimal
// instead (a short token, decimal_rule.h) are the exceptions, listed apart
// with their scaled values.
struct BinaryScale {
  std::uint64_t power_of_5 = 1;
  int twos = 0;
};

// The exceptions, row by row: row i's cells are first[i]..first[i + 1] - 1,
// columns ascending, with their scaled values.
template <class T>
struct DecimalCells {
  std::vector<std::size_t> first;
  std::vector<int> columns;
  std::vector<T> values;

  // The scaled value of cell (i, j), listed.
  T value(int i, int j) const {
    const auto begin = columns.begin() + static_cast<std::ptrdiff_t>(first[static_cast<std::size_t>(i)]);
    const auto end = columns.begin() + static_cast<std::ptrdiff_t>(first[static_cast<std::size_t>(i) + 1]);
    return values[static_cast<std::size_t>(std::lower_bound(begin, end, j) - columns.begin())];
  }
};

// (negative ? -1 : 1) * (product << shift) in 256 bits, for product below
// 2^128 and shift in [0, 255], without a branch on either: the three words
// product << (shift % 64) spans, placed shift / 64 limbs up. (A loop over
// the limbs with tests on the shift made rows formed from doubles twice as
// slow.)
[[gnu::always_inline]] inline Int256 shifted_wide(unsigned __int128 product, int shift, std::uint64_t negative) {
  const auto low = static_cast<std::uint64_t>(product);
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const int part = shift & 63;
  // x >> (64 - part) as (x >> 1) >> (63 - part): defined at part == 0.
  const std::uint64_t words[8] = {0, 0, 0, 0, low << part, (high << part) | ((low >> 1) >> (63 - part)),
                                  (high >> 1) >> (63 - part), 0};
  const int from = 4 - (shift >> 6);
  const std::uint64_t flip = std::uint64_t{0} - negative;  // all ones when negative
  Int256 value;
  for (int k = 0; k < 4; k++) value.set_limb(k, words[from + k] ^ flip);
  // The two's complement of a negative one: its bits flipped, plus one.
  return value + Int256(static_cast<int>(negative));
}

// x * 5^fives * 2^twos (see BinaryScale) in T (__int128 or Int256) for a
// finite x whose product is an integer below 2^(bits of T - 2) in
// magnitude; another x gives some value, defined.
template <class T>
[[gnu::always_inline]] inline T binary_scaled(double x, const BinaryScale& scale) {
  static_assert(derives_from_doubles<T>);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  significand |= static_cast<std::uint64_t>(biased != 0) << 52;
  // x == significand * 2^exponent. When the product is an integer a shift
  // right drops only zero bits of the significand itself (5^fives is odd),
  // so it is taken before the product, in 64 bits, and a shift left after:
  // no branch on the direction, which follows the cells' magnitudes and
  // mispredicts on reals from memory. (Clamped, so that no shift is out of
  // range whatever the double.)
  constexpr int widest_shift = value_bits<T>();
  const int shift = std::clamp((biased == 0 ? 1 : biased) - 1075 + scale.twos, -127, widest_shift);
  significand >>= std::min(std::max(-shift, 0), 63);
  const unsigned __int128 product = static_cast<unsigned __int128>(significand) * scale.power_of_5;
  if constexpr (std::is_same_v<T, __int128>) {
    const __int128 value = static_cast<__int128>(product << std::max(shift, 0));
    const __int128 sign = -static_cast<__int128>(bits >> 63);  // 0 or -1
    return (value ^ sign) - sign;
  } else {
    return shifted_wide(product, std::max(shift, 0), bits >> 63);
  }
}

template <class T>
class CostRows {
 public:
  using Value = T;

  // A stored row-major table (implicit, so that a reader taking CostRows
  // takes a plain table as before).
  CostRows(const T* values) : values_(values) {}  // NOLINT(google-explicit-constructor)

  // Rows of doubles (derives_from_doubles<T>): a cell whose bit is set in binary_bits
  // (row-major, a bit per cell) or whose double is 0 is derived by scale,
  // the others are read from decimals.
  static CostRows binary_doubles(const double* const* rows, const std::uint64_t* binary_bits,
                                 const DecimalCells<T>* decimals, BinaryScale scale) {
    static_assert(derives_from_doubles<T>, "only 128- and 256-bit costs are derived from doubles");
    CostRows out(nullptr);
    out.doubles_ = rows;
    out.binary_bits_ = binary_bits;
    out.decimals_ = decimals;
    out.scale_ = scale;
    return out;
  }

  bool stored() const { return doubles_ == nullptr; }
  // The stored table (stored() only).
  const T* table() const { return values_; }

  // Row i of a matrix of columns columns: the stored row itself, or the row
  // derived into scratch (columns cells), valid until scratch is written.
  const T* row(int i, int columns, T* scratch) const {
    if constexpr (derives_from_doubles<T>) {
      if (doubles_ != nullptr) {
        const double* source = doubles_[i];
        for (int j = 0; j < columns; j++) scratch[j] = binary_scaled<T>(source[j], scale_);
        const std::size_t row = static_cast<std::size_t>(i);
        for (std::size_t e = decimals_->first[row]; e < decimals_->first[row + 1]; e++) {
          scratch[decimals_->columns[e]] = decimals_->values[e];
        }
        return scratch;
      }
    }
    return values_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
  }

  // The largest |value| of rows x columns cells: for derived rows from
  // the doubles themselves (a binary cell's scaled value grows with |x|,
  // exactly) and the listed decimals, without forming a row.
  T largest_magnitude(int rows, int columns) const {
    T largest(0);
    if constexpr (derives_from_doubles<T>) {
      if (doubles_ != nullptr) {
        double binary_largest = 0.0;
        std::size_t k = 0;
        for (int i = 0; i < rows; i++) {
          const double* source = doubles_[i];
          for (int j = 0; j < columns; j++, k++) {
            const double x = source[j] < 0 ? -source[j] : source[j];
            const bool binary = ((binary_bits_[k / 64] >> (k % 64)) & 1) != 0;
            binary_largest = binary && x > binary_largest ? x : binary_largest;
          }
        }
        largest = binary_scaled<T>(binary_largest, scale_);
        for (const T& d : decimals_->values) largest = std::max(largest, d < T(0) ? T(-d) : d);
        return largest;
      }
    }
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    for (std::size_t k = 0; k < cells; k++) {
      const T x = values_[k];
      largest = std::max(largest, x < T(0) ? T(-x) : x);
    }
    return largest;
  }

  T at(int i, int j, int columns) const {
    if constexpr (derives_from_doubles<T>) {
      if (doubles_ != nullptr) {
        const double x = doubles_[i][j];
        const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(j);
        if (((binary_bits_[k / 64] >> (k % 64)) & 1) != 0 || x == 0.0) return binary_scaled<T>(x, scale_);
        return decimals_->value(i, j);
      }
    }
    return values_[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)];
  }

 private:
  const T* values_;
  const double* const* doubles_ = nullptr;
  const std::uint64_t* binary_bits_ = nullptr;
  const DecimalCells<T>* decimals_ = nullptr;
  BinaryScale scale_;
};

}  // namespace coopt

#endif
