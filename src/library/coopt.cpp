// The public face's solver half: the cost range, solve and optimal_pairs.
#include "coopt.h"

#include <cmath>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include "exact_assignment.h"
#include "fast_solve.h"
#include "munkres.h"
#include "solution_check.h"

namespace coopt {
namespace {

// A stream that drops what it is given, for enumerations without progress.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
};

}  // namespace

bool costs_within_range(const Matrix<double>& matrix) {
  for (int i = 0; i < matrix.m_rows; i++) {
    const double* row = matrix.m_matrix[i];
    for (int j = 0; j < matrix.m_columns; j++)
      if (!(std::fabs(row[j]) <= LARGEST_COST)) return false;
  }
  return true;
}

namespace {

// What solve and optimal_pairs refuse, in the words of every entry point.
void require_costs(const Matrix<double>& costs) {
  const CostsCheck check = check_costs(costs);
  if (check.status != CostsStatus::fits) {
    throw std::invalid_argument(costs_message(check, "cost matrix", true));
  }
}

}  // namespace

Solution solve(const Matrix<double>& costs, std::ostream* progress,
               const std::atomic<bool>* stop, Method method, int threads) {
  require_costs(costs);
  Solution solution;
  solution.reduced = costs;
  if (method == Method::fast) {
    fast_solve(solution.alignment, solution.reduced, progress, stop);
    return solution;
  }
  Munkres munkres(progress);
  munkres.set_stop_flag(stop);
  if (threads > 0) munkres.set_threads(threads);
  munkres.solve(solution.alignment, solution.reduced);
  return solution;
}

std::vector<std::set<int>> optimal_pairs(const Matrix<double>& original,
                                         const std::vector<int>& alignment,
                                         const Matrix<double>& reduced, int start_row,
                                         int end_row, std::ostream* progress,
                                         const std::atomic<bool>* stop) {
  require_costs(original);
  SolutionCheck check = check_solution(original, alignment, reduced, start_row, end_row, stop);
  if (check.status != SolutionStatus::fits) {
    throw std::invalid_argument(solution_message(check.status, check.rows, check.columns,
                                                 library_names(start_row, end_row)));
  }
  NullBuffer null_buffer;
  std::ostream silent(&null_buffer);
  return check.exact->pairs(start_row, end_row, progress != nullptr ? *progress : silent);
}

}  // namespace coopt
