// coopt::linear_sum_assignment: a least-cost (or greatest) assignment of a
// matrix of either shape, the worst infinity marking pairs that may not be
// made. Small matrices take small_assignment.h's short path; the others the
// survey, the route and the solve of dense_solve (src/routes/dense_solve.cpp),
// and costs beyond +-LARGEST_COST beyond_range.h's scaling first.
#include <algorithm>
#include <optional>
#include <utility>

#include "beyond_range.h"
#include "coopt.h"
#include "dense_solve.h"
#include "small_assignment.h"

namespace coopt {

LinearAssignment linear_sum_assignment(const double* costs, int rows, int columns,
                                       bool maximize, const std::atomic<bool>* stop) {
  if (rows <= 0 || columns <= 0) return {};
  if (std::optional<LinearAssignment> small = small_linear_sum_assignment(costs, rows, columns, maximize)) {
    return std::move(*small);  // small_assignment.h: the same result, without the routes' set-up
  }
  return linear_sum_assignment_on_routes(costs, rows, columns, maximize, stop);
}

AssignmentStatus linear_sum_assignment(const double* costs, int rows, int columns, bool maximize, PairsOut out,
                                       const std::atomic<bool>* stop) {
  if (rows <= 0 || columns <= 0) return AssignmentStatus::OPTIMAL;
  if (const std::optional<SmallPairs> small = small_assignment_pairs(costs, rows, columns, maximize)) {
    if (small->status == AssignmentStatus::OPTIMAL) small->write(out.rows, out.columns);
    return small->status;
  }
  const LinearAssignment found = linear_sum_assignment_on_routes(costs, rows, columns, maximize, stop);
  if (found.status == AssignmentStatus::OPTIMAL) {
    std::copy(found.rows.begin(), found.rows.end(), out.rows);
    std::copy(found.columns.begin(), found.columns.end(), out.columns);
  }
  return found.status;
}

LinearAssignment linear_sum_assignment_on_routes(const double* costs, int rows, int columns,
                                                 bool maximize, const std::atomic<bool>* stop) {
  if (rows <= 0 || columns <= 0) return {};
  LinearAssignment result = dense_solve(costs, rows, columns, maximize, stop);
  if (result.status == AssignmentStatus::OUT_OF_RANGE) {
    return linear_sum_assignment_beyond_range(costs, rows, columns, maximize, stop);
  }
  return result;
}

}  // namespace coopt
