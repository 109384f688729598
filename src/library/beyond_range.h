// The scipy drop-in for finite costs beyond +-LARGEST_COST, which its
// routes cannot sum safely (coopt.h: LARGEST_COST).
#ifndef COOPT_BEYOND_RANGE_H
#define COOPT_BEYOND_RANGE_H

#include <atomic>

#include "coopt.h"

namespace coopt {

// linear_sum_assignment of costs every one of which is scaled by the same
// power of two, the least that brings the largest finite magnitude within
// LARGEST_COST. Scaling by a power of two is exact for every cost whose
// scaled value stays a normal double (all but those below about 2^-990,
// which no sum with a cost beyond 1e300 can tell apart from 0 anyway), and
// multiplies every assignment's total by the same factor, so the optimum
// is the same assignment; infinities stay as they are.
LinearAssignment linear_sum_assignment_beyond_range(const double* costs, int rows, int columns,
                                                    bool maximize, const std::atomic<bool>* stop);

}  // namespace coopt

#endif
