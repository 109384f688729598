// Where double arithmetic on integers stops being exact.
//
// Integers of magnitude up to 2^53 are doubles exactly, so sums and
// differences of integers stay exact while every intermediate value stays
// within that range. The solver's integer path accepts costs up to 2^50 and
// hands over to the cell-by-cell steps once its adjustments add up to more,
// so that base + added - subtracted stays below 2^52.
#ifndef COOPT_EXACT_LIMITS_H
#define COOPT_EXACT_LIMITS_H

#include <cmath>

namespace coopt {

constexpr double EXACT_LIMIT = 1125899906842624.0;  // 2^50
constexpr double SUM_LIMIT = 9007199254740992.0;    // 2^53

// An integer that the exact paths may take: |x| <= 2^50.
inline bool is_small_integer(double x) { return std::fabs(x) <= EXACT_LIMIT && x == std::trunc(x); }

}  // namespace coopt

#endif
