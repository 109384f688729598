// Finite double costs turned into exact integers with one common scale.
//
// Contract
//   The exact value of a cost x is decided from its shortest round-trip
//   decimal s (std::to_chars without a precision, in scientific notation:
//   in fixed notation to_chars may print every digit of an integer beyond
//   2^53, e.g. 47483362231479504 for 4.74833622314795e16, which has 15):
//     - s has at most 15 significant digits: x stands for that decimal
//       (0.1 is one tenth, so 0.1 + 0.3 == 0.3 + 0.1 == 0.4 after scaling);
//     - otherwise x stands for its exact binary value.
//   Every exact value is written p * 2^a * 5^b with p an integer prime to 10;
//   the scale is the least S = 2^A * 5^B (A, B may be negative when every
//   value shares a power of two or five) making every cost * S an integer,
//   reported as S = 10^decimal_exponent * 2^binary_exponent. Integer costs
//   that fit 64 bits as they stand keep the scale 1.
//
//   width says which integer type holds the scaled costs such that every
//   sum the shortest path solver forms cannot overflow: with X the largest
//   |scaled cost| and F = 2 * max(rows + 1, 32),
//     int64   when X * F <= 2^62,
//     int128  when X * F <= 2^126,
//   and scale_to_integers returns nullopt beyond that (for instance costs
//   from 1e-300 to 1e300), or for a non-finite cost, so the caller can fall
//   back to inexact arithmetic. Only the vector of the chosen width is
//   filled (row-major, contiguous); the other stays empty, so a matrix is
//   held once.
//
// Example
//   Matrix<double> m;  m.resize(1, 3);  m(0, 0) = 0.1; m(0, 1) = 0.3; m(0, 2) = 2;
//   std::optional<coopt::ScaledCosts> s = coopt::scale_to_integers(m);
//   // s->decimal_exponent == 1, s->binary_exponent == 0,
//   // s->width == coopt::Width::int64, s->values64 == {1, 3, 20}
#ifndef COOPT_EXACT_COSTS_H
#define COOPT_EXACT_COSTS_H

#include <cstdint>
#include <optional>
#include <vector>

#include "matrix.h"
#include "zeroed_blocks.h"

namespace coopt {

enum class Width { int64, int128 };

struct ScaledCosts {
  int rows = 0;
  int columns = 0;
  Width width = Width::int64;
  // cost * 10^decimal_exponent * 2^binary_exponent == stored integer.
  int decimal_exponent = 0;
  int binary_exponent = 0;
  LargeVector<std::int64_t> values64;  // rows * columns when width == int64
  LargeVector<__int128> values128;     // rows * columns when width == int128

  // Scaled cost of cell (i, j), whatever the width.
  __int128 at(int i, int j) const;
};

// Costs: rows >= 0, columns >= 0, every entry finite. widest int64 asks
// for 64 bits or nothing: nullopt as soon as 64 bits cannot hold them.
std::optional<ScaledCosts> scale_to_integers(const Matrix<double>& costs,
                                             Width widest = Width::int128);

// The exact value one cost stands for (see above): sign * p * 2^a * 5^b,
// p == 0 for zero (either sign), else p is prime to 10.
struct ExactValue {
  bool negative = false;
  std::uint64_t p = 0;
  int a = 0;
  int b = 0;
};
ExactValue exact_value(double cost);

// Sum of the scaled costs of the cells (i, alignment[i]), exact in 128 bits
// (the widths above keep rows * X far below 2^127). alignment: at most
// costs.rows entries, each in [0, costs.columns). Comparing it with the
// cost of a solve's assignment tells whether a given alignment is optimal.
__int128 exact_alignment_cost(const ScaledCosts& costs, const std::vector<int>& alignment);

}  // namespace coopt

#endif
