// Where double arithmetic on integers stops being exact.
//
// Integers of magnitude up to 2^53 are doubles exactly, so sums and
// differences of integers stay exact while every intermediate value stays
// within that range. The solver's integer path accepts costs up to 2^50 and
// hands over to the cell-by-cell steps once its adjustments add up to more,
// so that base + added - subtracted stays below 2^52.
#ifndef COOPT_EXACT_LIMITS_H
#define COOPT_EXACT_LIMITS_H

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace coopt {

constexpr double EXACT_LIMIT = 1125899906842624.0;  // 2^50
constexpr double SUM_LIMIT = 9007199254740992.0;    // 2^53

// The shortest path solver (shortest_path_solver.h) forms no value beyond
// 16 times the largest cost: integers held in doubles stay exact through
// its solve while every cost is within this (2^48).
constexpr double INTEGERS_EXACT_IN_DOUBLES = SUM_LIMIT / 32.0;

// The solver's std::int32_t holds costs of magnitude up to this (every
// value formed then stays within 2^29, and path_scan.h's marks within 2^31).
constexpr std::int32_t LARGEST_INT32_COST = std::int32_t(1) << 25;

// For scaled integer costs of magnitude up to X, every sum the solver forms
// stays below X * F / 2 with F = sum_factor(rows); a 64-bit solve takes
// X * F within 2^INT64_SUM_BITS, a 128-bit one within 2^INT128_SUM_BITS.
constexpr int sum_factor(int rows) { return 2 * std::max(rows + 1, 32); }
constexpr int INT64_SUM_BITS = 62;
constexpr int INT128_SUM_BITS = 126;

// An integer that the exact paths may take: |x| <= 2^50.
inline bool is_small_integer(double x) { return std::fabs(x) <= EXACT_LIMIT && x == std::trunc(x); }

}  // namespace coopt

#endif
