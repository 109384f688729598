// The public face's solver half: the cost range, solve and optimal_pairs.
#include "coopt.h"

#include <cmath>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <limits>

#include "exact_assignment.h"
#include "fast_solve.h"
#include "munkres.h"
#include "progress_line.h"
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

namespace {

// The exact solve of checked inputs; std::invalid_argument in the words of
// every entry point otherwise.
ExactAssignment checked_solution(const Matrix<double>& costs, const std::vector<int>& alignment,
                                 const Matrix<double>& reduced, int start_row, int end_row,
                                 const std::atomic<bool>* stop) {
  require_costs(costs);
  SolutionCheck check = check_solution(costs, alignment, reduced, start_row, end_row, stop);
  if (check.status != SolutionStatus::fits) {
    throw std::invalid_argument(solution_message(check.status, check.rows, check.columns,
                                                 library_names(start_row, end_row)));
  }
  return std::move(*check.exact);
}

// Each row's set holds the column the given alignment gives it: the sets
// are exactly the optimal pairs, and an alignment talquin's rounding left a
// hair above the least cost (accepted, solution_check.h) keeps its own.
std::vector<std::set<int>> with_own_columns(std::vector<std::set<int>> pairs,
                                           const std::vector<int>& alignment, int start_row) {
  for (std::size_t k = 0; k < pairs.size(); k++) pairs[k].insert(alignment[start_row + static_cast<int>(k)]);
  return pairs;
}

ExactLimit limit_of(double within) {
  const std::optional<ExactLimit> limit = checked_within(within);
  if (!limit) throw std::invalid_argument(within_message());
  return *limit;
}

}  // namespace

std::vector<std::set<int>> optimal_pairs(const Matrix<double>& original,
                                         const std::vector<int>& alignment,
                                         const Matrix<double>& reduced, int start_row,
                                         int end_row, std::ostream* progress,
                                         const std::atomic<bool>* stop, double within) {
  const ExactLimit limit = limit_of(within);
  const ExactAssignment exact = checked_solution(original, alignment, reduced, start_row, end_row, stop);
  NullBuffer null_buffer;
  std::ostream silent(&null_buffer);
  std::ostream& lines = progress != nullptr ? *progress : silent;
  if (within == 0.0) return with_own_columns(exact.pairs(start_row, end_row, lines), alignment, start_row);
  const int n = end_row < start_row ? 0 : end_row - start_row + 1;
  std::vector<std::set<int>> pairs(static_cast<std::size_t>(n));
  exact.visit_regrets(
      start_row, end_row, limit, false,
      [&](int row, int column, double, const std::string&) {
        auto& set = pairs[static_cast<std::size_t>(row - start_row)];
        set.insert(set.end(), column);
      },
      [&](int done) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped();
        write_progress_line(lines, done, n);
      },
      &alignment);
  return pairs;
}

Matrix<double> regrets(const Matrix<double>& costs, const std::vector<int>& alignment,
                       const Matrix<double>& reduced, int start_row, int end_row,
                       const std::atomic<bool>* stop) {
  const ExactAssignment exact = checked_solution(costs, alignment, reduced, start_row, end_row, stop);
  Matrix<double> out;
  out.resize(end_row < start_row ? 0 : end_row - start_row + 1, costs.m_columns);
  exact.visit_regrets(
      start_row, end_row, std::nullopt, false,
      [&](int row, int column, double value, const std::string&) {
        out.m_matrix[row - start_row][column] = value;
      },
      [&](int) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped();
      });
  return out;
}

Alternatives alternatives(const Matrix<double>& costs, const std::vector<int>& alignment,
                          const Matrix<double>& reduced, const std::atomic<bool>* stop) {
  const ExactAssignment exact = checked_solution(costs, alignment, reduced, 0, costs.m_rows - 1, stop);
  const ExactAssignment::Alternatives found = exact.alternatives(alignment, stop);
  return {found.least_cost, found.second_best_cost, found.tolerances};
}

}  // namespace coopt
