// coopt::linear_sum_assignment: a least-cost (or greatest) assignment of a
// matrix of either shape, the worst infinity marking pairs that may not be
// made. The survey, the route and the solve are dense_solve's
// (src/routes/dense_solve.cpp).
#include "coopt.h"
#include "dense_solve.h"

namespace coopt {

LinearAssignment linear_sum_assignment(const double* costs, int rows, int columns,
                                       bool maximize, const std::atomic<bool>* stop) {
  if (rows <= 0 || columns <= 0) return LinearAssignment{};
  return dense_solve(costs, rows, columns, maximize, stop);
}

}  // namespace coopt
