// The scipy drop-in's path for small matrices of integers and decimals:
// the work of a few microseconds, done without the route planning, copies
// and allocations a large solve repays.
#ifndef COOPT_SMALL_ASSIGNMENT_H
#define COOPT_SMALL_ASSIGNMENT_H

#include <atomic>
#include <optional>

#include "coopt.h"

namespace coopt {

// The matrices the short path takes: the smaller side at most PLAIN_SIDE
// (tie_rule.h) and the longer at most 64; or taller than wide with at
// most 64 columns and 256 rows, which the routes solve by the same plain
// augmentation at any size (no start is taken for them).
constexpr int SMALL_LONG_SIDE = 64;
constexpr int TALL_SHORT_SIDE = 64;
constexpr int TALL_LONG_SIDE = 256;
bool takes_short_path(int rows, int columns);

// linear_sum_assignment of the costs of such a matrix; nullopt for any
// other, and
// for forbidden pairs among costs off a decimal grid, or on a grid whose
// integers N = cost 10^k or the big M of the forbidden pairs pass 2^53 /
// 32, or costs beyond +-LARGEST_COST. Its result is exactly the routes'
// (linear_sum_assignment_on_routes): the same integers (N and M on a
// grid, those of scale_to_integers for other reals) or the same doubles,
// solved by the same plain shortest augmenting paths (tie_rule.h) in the
// same arithmetic, so the same assignment; the same statuses. Other reals
// are first solved in doubles, and that assignment is kept when its
// reduced costs prove it the only exact optimum (which the integers would
// give too); otherwise the scaling decides as above.
std::optional<LinearAssignment> small_linear_sum_assignment(const double* costs, int rows, int columns,
                                                            bool maximize);

// linear_sum_assignment without the path above (for the tests that hold
// the two to one result).
LinearAssignment linear_sum_assignment_on_routes(const double* costs, int rows, int columns, bool maximize,
                                                 const std::atomic<bool>* stop = nullptr);

}  // namespace coopt

#endif
