// Finite double costs turned into exact integers with one common scale.
//
// Contract
//   The exact value of a cost is the one decimal_rule.h gives it: a double
//   whose shortest round-trip decimal has at most 15 significant digits
//   stands for that decimal (0.1 is one tenth, so 0.1 + 0.3 == 0.3 + 0.1 ==
//   0.4 after scaling), any other for its exact binary value, and so does
//   a cell marked in binary_cells (a file token of more than 15 digits).
//   Every exact value is written p * 2^a * 5^b with p an integer prime to 10;
//   the scale is the least S = 2^A * 5^B (A, B may be negative when every
//   value shares a power of two or five) making every cost * S an integer,
//   reported as S = 10^decimal_exponent * 2^binary_exponent. Integer costs
//   that fit 64 bits as they stand keep the scale 1.
//
//   width says which integer type holds the scaled costs such that every
//   sum the shortest path solver forms cannot overflow: with X the largest
//   |scaled cost| and F = 2 * max(rows + 1, 32), the narrowest of
//     int64    when X * F <= 2^62,
//     int128   when X * F <= 2^126,
//     int256   when X * F <= 2^254   (WideInt<4>: 17-digit reals beside
//                                     1e9 "forbidden" sentinels, say),
//     int1024  when X * F <= 2^1022,
//     int3072  when X * F <= 2^3070  (every finite double: 1e-300 beside
//                                     1e300 needs about 2100 bits).
//   A caller may ask for nothing wider than widest; scale_to_integers then
//   returns nullopt beyond it, and for a non-finite cost. Only the vector of
//   the chosen width is filled (row-major, contiguous); the others stay
//   empty, so a matrix is held once. visit() hands it to a template.
//   scale_consuming may instead keep the doubles themselves, at int128 or
//   int256 when nearly every cost stands for its binary value (17-digit
//   reals): each such scaled value is then its double times a power of 5,
//   shifted (cost_rows.h), the rest are listed apart, and values128 or
//   values256 stays empty.
//   visit_rows() hands either form to a template as a CostRows.
//
// Example
//   Matrix<double> m;  m.resize(1, 3);  m(0, 0) = 0.1; m(0, 1) = 0.3; m(0, 2) = 2;
//   std::optional<coopt::ScaledCosts> s = coopt::scale_to_integers(m);
//   // s->decimal_exponent == 1, s->binary_exponent == 0,
//   // s->width == coopt::Width::int64, s->values64 == {1, 3, 20}
#ifndef COOPT_EXACT_COSTS_H
#define COOPT_EXACT_COSTS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "big_natural.h"
#include "cost_rows.h"
#include "decimal_rule.h"
#include "exact_text.h"
#include "matrix.h"
#include "wide_integer.h"
#include "zeroed_blocks.h"

namespace coopt {

// Ordered from the narrowest.
enum class Width { int64, int128, int256, int1024, int3072 };

struct ScaledCosts {
  int rows = 0;
  int columns = 0;
  Width width = Width::int64;
  // cost * 10^decimal_exponent * 2^binary_exponent == stored integer.
  int decimal_exponent = 0;
  int binary_exponent = 0;
  LargeVector<std::int64_t> values64;  // rows * columns when width == int64
  LargeVector<__int128> values128;     // rows * columns when width == int128
  LargeVector<Int256> values256;       // and so on
  LargeVector<Int1024> values1024;
  LargeVector<Int3072> values3072;
  // In place of values128 or values256 (width int128 or int256): the costs'
  // doubles, the cells that stand for their binary value (a bit each,
  // row-major), whose scaled values scale gives from their doubles, and the
  // others' scaled values.
  template <class T>
  struct BinaryDoubles {
    Matrix<double> doubles;
    std::vector<std::uint64_t> binary_bits;
    DecimalCells<T> decimals;
    BinaryScale scale;

    CostRows<T> rows() const {
      return CostRows<T>::binary_doubles(doubles.m_matrix, binary_bits.data(), &decimals, scale);
    }
  };
  // At most one set, the one of width; shared, so that a copy holds no
  // second matrix.
  std::shared_ptr<const BinaryDoubles<__int128>> binary_doubles128;
  std::shared_ptr<const BinaryDoubles<Int256>> binary_doubles256;

  bool held_as_doubles() const { return binary_doubles128 || binary_doubles256; }

  // Calls f(rows), rows the CostRows<T> of the stored width, and returns
  // what it returns; f is a generic lambda or a template.
  template <class F>
  decltype(auto) visit_rows(F&& f) const {
    if (binary_doubles128) return f(binary_doubles128->rows());
    if (binary_doubles256) return f(binary_doubles256->rows());
    return visit([&](const auto* values) { return f(CostRows<std::remove_cv_t<std::remove_pointer_t<decltype(values)>>>(values)); });
  }

  // Calls f(values), values the row-major const T* of the stored width, and
  // returns what it returns; f is a generic lambda or a template. Only for
  // stored values (not held_as_doubles()): a reader of these takes visit_rows.
  template <class F>
  decltype(auto) visit(F&& f) const {
    if (held_as_doubles()) throw std::logic_error("ScaledCosts::visit: the costs are held as doubles");
    switch (width) {
      case Width::int64: return f(values64.data());
      case Width::int128: return f(values128.data());
      case Width::int256: return f(values256.data());
      case Width::int1024: return f(values1024.data());
      case Width::int3072: break;
    }
    return f(values3072.data());
  }
};

// Costs: rows >= 0, columns >= 0, every entry finite. widest int64 asks
// for 64 bits or nothing: nullopt as soon as 64 bits cannot hold them.
// binary_cells: the cells that stand for their binary value whatever their
// double (decimal_rule.h), as the file reader marked them.
std::optional<ScaledCosts> scale_to_integers(const Matrix<double>& costs,
                                             Width widest = Width::int3072,
                                             const BinaryCells& binary_cells = {});

// scale_to_integers for a caller that needs the doubles no more: each
// row's memory goes back to the system once its scaled values are written,
// so that the costs are held once, and costs is left empty (0 x 0). Every
// entry finite. before_release(costs, width), when set, is called with
// every cost still in place once the scaled values are known to need more
// than 64 bits (a solve in doubles may then start the exact one).
using WideCostsHook = std::function<void(const Matrix<double>& costs, Width width)>;
ScaledCosts scale_consuming(Matrix<double>& costs, const BinaryCells& binary_cells = {},
                            const WideCostsHook& before_release = {});

// The one form of every exact number here, a cost's value or a limit:
// (negative ? -1 : 1) * digits * 2^twos * 5^fives. A cost's value has 64-bit
// digits, a limit (how far above the least cost) as many as it needs.
template <class Digits>
struct PowersOf2And5 {
  bool negative = false;
  Digits digits{};
  int twos = 0;
  int fives = 0;
};

// The exact value one cost stands for (see above): digits == 0 for zero
// (either sign, never negative), else digits is prime to 10.
using ExactValue = PowersOf2And5<std::uint64_t>;
ExactValue exact_value(double cost);

// Sum of the scaled costs of the cells (i, alignment[i]) in T, the stored
// width, exactly (the widths above keep rows * X far below their range).
// alignment: at most costs.rows entries, each in [0, costs.columns).
template <class T>
T alignment_cost(const CostRows<T>& costs, int columns, const std::vector<int>& alignment) {
  T sum(0);
  for (std::size_t i = 0; i < alignment.size(); i++) sum += costs.at(static_cast<int>(i), alignment[i], columns);
  return sum;
}
template <class T>
T alignment_cost(const T* costs, int columns, const std::vector<int>& alignment) {
  return alignment_cost(CostRows<T>(costs), columns, alignment);
}

// A limit in the costs' own units, exactly. Only a checked limit
// (solution_check.h: never negative, at most 1e300) reaches the engine.
using ExactLimit = PowersOf2And5<BigNatural>;
// A finite value at its exact value as a cost (0.1 is one tenth).
ExactLimit exact_limit(double value);
// A decimal as written ("0.1", "-2.5e-3", "+7"), digits and all, in the
// grammar of decimal_lexer.h: nullopt for anything else ("nan", "inf",
// hex, trailing text). -0 is 0; no range is judged here.
std::optional<ExactLimit> parse_exact_limit(std::string_view text);

// floor(limit * S): a limit brought to the costs' scale; nullopt when it
// reaches 2^(bits - 2) of T, past every sum of scaled costs that T holds
// (so no limit at all). The double form takes the value as a cost is.
//   coopt::scaled_floor<std::int64_t>(0.05, 1, 0) == 0    // floor(0.05 * 10)
template <class T>
std::optional<T> scaled_floor(const ExactLimit& limit, int decimal_exponent, int binary_exponent);
template <class T>
std::optional<T> scaled_floor(double value, int decimal_exponent, int binary_exponent) {
  return scaled_floor<T>(exact_limit(value), decimal_exponent, binary_exponent);
}

}  // namespace coopt

#endif
