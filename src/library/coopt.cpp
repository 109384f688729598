// The public face's solver half: the cost range, solve, and the optimal pairs,
// regrets and alternatives, from a solution given or from one exact solve.
#include "coopt.h"

#include <cmath>
#include <functional>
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
  // No put area is ever set, so every character written lands here. Returning not_eof reports
  // success even when c is itself the end-of-file value; eof would set the stream's badbit.
  int overflow(int c) override { return traits_type::not_eof(c); }
};

}  // namespace

// A matrix with no cells passes, and the scan ends at the first cell that fails.
bool costs_within_range(const Matrix<double>& matrix) {
  for (int i = 0; i < matrix.m_rows; i++) {
    const double* row = matrix.m_matrix[i];
    // The test is negated because every comparison with NaN is false: written as fabs >
    // LARGEST_COST it would let NaN through.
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
  if (method == Method::FAST) {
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
  // Hands on the exact solve that the check already made, so callers need no second one. The
  // dereference relies on a status of fits coming with a filled optional.
  return std::move(*check.exact);
}

ExactLimit limit_of(double within) {
  const std::optional<ExactLimit> limit = checked_within(within);
  if (!limit) throw std::invalid_argument(within_message());
  return *limit;
}

}  // namespace

namespace {

// The exact solve of costs alone, which it uses up; a range that leaves
// the rows is refused first, so that no solve is spent on it.
ExactAssignment solved_once(Matrix<double>& costs, int start_row, int end_row, const std::atomic<bool>* stop,
                            ExactAssignment::Optimum optimum = ExactAssignment::Optimum::the_solvers) {
  require_costs(costs);
  if (end_row >= start_row && (start_row < 0 || end_row > costs.m_rows - 1)) {
    throw std::invalid_argument(solution_message(SolutionStatus::rows_outside, costs.m_rows, costs.m_columns,
                                                 library_names(start_row, end_row)));
  }
  ExactAssignment exact = ExactAssignment::scale_consuming(costs, {}, stop);
  exact.solve_scaled(stop, optimum);
  return exact;
}

// The pairs of the rows, within as optimal_pairs takes it (already
// checked: limit), for the given alignment, handed to f row by row.
void visit_pairs(const ExactAssignment& exact, int start_row, int end_row, const std::vector<int>& given,
                 double within, const ExactLimit& limit, std::ostream* progress,
                 const std::atomic<bool>* stop, const PairsVisitor& f) {
  NullBuffer null_buffer;
  std::ostream silent(&null_buffer);
  std::ostream& lines = progress != nullptr ? *progress : silent;
  const std::optional<ExactLimit> limited = within == 0.0 ? std::nullopt : std::optional<ExactLimit>(limit);
  exact.visit_pairs_of_rows(
      start_row, end_row, given, limited, false, lines,
      [&](int row, const std::vector<int>& columns, const std::vector<std::string>&) { f(row, columns); }, stop);
}

// The regrets' progress call that throws Stopped once stop is raised: it
// is looked at after each row.
std::function<void(int)> stop_check(const std::atomic<bool>* stop) {
  return [stop](int) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped();
  };
}

// The regrets of rows start_row..end_row, each into cell(k, column) for
// row start_row + k.
template <class Cell>
void write_regrets(const ExactAssignment& exact, int start_row, int end_row, const std::atomic<bool>* stop,
                   Cell cell) {
  exact.visit_regrets(
      start_row, end_row, std::nullopt, false,
      [&](int row, int column, double value, const std::string&) { cell(row - start_row, column) = value; },
      stop_check(stop));
}

}  // namespace

void visit_optimal_pairs(const Matrix<double>& original, const std::vector<int>& alignment,
                         const Matrix<double>& reduced, int start_row, int end_row, const PairsVisitor& f,
                         std::ostream* progress, const std::atomic<bool>* stop, double within) {
  const ExactLimit limit = limit_of(within);
  const ExactAssignment exact = checked_solution(original, alignment, reduced, start_row, end_row, stop);
  visit_pairs(exact, start_row, end_row, alignment, within, limit, progress, stop, f);
}

std::vector<std::set<int>> optimal_pairs(const Matrix<double>& original,
                                         const std::vector<int>& alignment,
                                         const Matrix<double>& reduced, int start_row,
                                         int end_row, std::ostream* progress,
                                         const std::atomic<bool>* stop, double within) {
  std::vector<std::set<int>> sets;
  visit_optimal_pairs(
      original, alignment, reduced, start_row, end_row,
      [&](int, const std::vector<int>& columns) { sets.emplace_back(columns.begin(), columns.end()); },
      progress, stop, within);
  return sets;
}

Matrix<double> regrets(const Matrix<double>& costs, const std::vector<int>& alignment,
                       const Matrix<double>& reduced, int start_row, int end_row,
                       const std::atomic<bool>* stop) {
  const ExactAssignment exact = checked_solution(costs, alignment, reduced, start_row, end_row, stop);
  Matrix<double> out;
  const int rows = end_row < start_row ? 0 : end_row - start_row + 1;
  // Made at the first value, once the search's own tables are gone or
  // small: the two are not held at once.
  if (rows == 0) out.resize(0, costs.m_columns);
  write_regrets(exact, start_row, end_row, stop, [&](int k, int column) -> double& {
    if (out.m_rows == 0) out.resize(rows, costs.m_columns);
    return out.m_matrix[k][column];
  });
  return out;
}

void regrets_into(const Matrix<double>& costs, const std::vector<int>& alignment, const Matrix<double>& reduced,
                  int start_row, int end_row, double* out, const std::atomic<bool>* stop) {
  const ExactAssignment exact = checked_solution(costs, alignment, reduced, start_row, end_row, stop);
  exact.regrets_into(start_row, end_row, out, stop_check(stop));
}

Alternatives alternatives(const Matrix<double>& costs, const std::vector<int>& alignment,
                          const Matrix<double>& reduced, const std::atomic<bool>* stop) {
  const ExactAssignment exact = checked_solution(costs, alignment, reduced, 0, costs.m_rows - 1, stop);
  ExactAssignment::Alternatives found = exact.alternatives(alignment, stop);
  return {std::move(found.alignment), found.least_cost, found.second_best_cost, std::move(found.tolerances)};
}

void visit_optimal_pairs_consuming(Matrix<double>& costs, int start_row, int end_row, const PairsVisitor& f,
                                   const std::atomic<bool>* stop, double within) {
  const ExactLimit limit = limit_of(within);
  // Every optimum gives the same sets, its own columns among them.
  const ExactAssignment exact = solved_once(costs, start_row, end_row, stop, ExactAssignment::Optimum::any);
  visit_pairs(exact, start_row, end_row, exact.alignment(), within, limit, nullptr, stop, f);
}

void regrets_into_consuming(Matrix<double>& costs, int start_row, int end_row, double* out,
                            const std::atomic<bool>* stop) {
  // Every optimum gives the same regrets.
  const ExactAssignment exact = solved_once(costs, start_row, end_row, stop, ExactAssignment::Optimum::any);
  exact.regrets_into(start_row, end_row, out, stop_check(stop));
}

Alternatives alternatives_consuming(Matrix<double>& costs, const std::atomic<bool>* stop) {
  const ExactAssignment exact = solved_once(costs, 0, costs.m_rows - 1, stop);
  ExactAssignment::Alternatives found = exact.alternatives(exact.alignment(), stop);
  return {std::move(found.alignment), found.least_cost, found.second_best_cost, std::move(found.tolerances)};
}

}  // namespace coopt
