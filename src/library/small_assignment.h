// The scipy drop-in's path for small matrices of integers and decimals:
// the work of a few microseconds, done without the route planning, copies
// and allocations a large solve repays.
#ifndef COOPT_SMALL_ASSIGNMENT_H
#define COOPT_SMALL_ASSIGNMENT_H

#include <optional>

#include "coopt.h"

namespace coopt {

// The longer side a small matrix may have (the shorter one: PLAIN_SIDE,
// tie_rule.h); its cells then fit in a few kilobytes on the stack.
constexpr int SMALL_LONG_SIDE = 64;

// linear_sum_assignment of costs whose smaller side is at most PLAIN_SIDE
// and longer side at most SMALL_LONG_SIDE, when every finite cost lies on a
// decimal grid of k places (integers: k = 0) whose integers N = cost 10^k,
// and the big M that forbidden pairs are priced at, stay within 2^53 / 32;
// nullopt for any other matrix. Its result is exactly linear_sum_assignment's:
// the same integers N and M, solved exactly by the same plain shortest
// augmenting paths (tie_rule.h), so the same assignment; the same statuses.
std::optional<LinearAssignment> small_linear_sum_assignment(const double* costs, int rows, int columns,
                                                            bool maximize);

}  // namespace coopt

#endif
