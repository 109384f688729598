// The scipy drop-in's solve (coopt::linear_sum_assignment, coopt.h): a
// least-cost (or greatest) assignment of a row-major matrix of either
// shape, the worst infinity marking pairs that may not be made, on the
// route (route_plan.h) its costs admit.
#ifndef COOPT_DENSE_SOLVE_H
#define COOPT_DENSE_SOLVE_H

#include <atomic>

#include "coopt.h"

namespace coopt {

// rows, columns >= 1; otherwise as linear_sum_assignment, except that a
// finite cost beyond +-LARGEST_COST gives the status out_of_range (the
// library scales such costs first: beyond_range.h).
LinearAssignment dense_solve(const double* costs, int rows, int columns, bool maximize,
                             const std::atomic<bool>* stop);

}  // namespace coopt

#endif
