/*
 * Solves an assignment problem on costs first turned into integers, then answers questions about
 * the result from those same integers. scale gives an object, or nothing when the costs do not
 * fit, and solve fills solution64_ or solution128_ according to costs_.width. alignment,
 * excess_cost, pairs and reduced_costs_into read that solution, so solve must have returned
 * normally before them. Values go back to cost units only after the integer arithmetic is done.
 */
#include "exact_assignment.h"

#include <cmath>
#include <ostream>
#include <utility>

#include "exact_pairs.h"
#include "progress_line.h"
#include "stopped.h"

namespace coopt {

std::optional<ExactAssignment> ExactAssignment::scale(const Matrix<double>& costs,
                                                      Width widest) {
  std::optional<ScaledCosts> scaled = scale_to_integers(costs, widest);
  if (!scaled) return std::nullopt;
  return ExactAssignment(std::move(*scaled));
}

void ExactAssignment::solve(const std::atomic<bool>* stop,
                            const std::function<void(int)>& progress) {
  SolveControl control;
  control.stop = stop;
  control.progress = progress;
  SolveStatus status;
  if (costs_.width == Width::int64) {
    solution64_ =
        solve_assignment(costs_.values64.data(), costs_.rows, costs_.columns, control);
    status = solution64_.status;
  } else {
    solution128_ =
        solve_assignment(costs_.values128.data(), costs_.rows, costs_.columns, control);
    status = solution128_.status;
  }
  // The solution was stored before this throw, so after Stopped the member holds what the
  // interrupted solve returned and must not be read as an optimum.
  if (status == SolveStatus::stopped) throw Stopped();
}

const std::vector<int>& ExactAssignment::alignment() const {
  return costs_.width == Width::int64 ? solution64_.column_of_row : solution128_.column_of_row;
}

long double ExactAssignment::to_units(__int128 scaled) const {
  return to_units(scaled, std::pow(10.0L, -costs_.decimal_exponent));
}

// tenths is 10^-decimal_exponent, passed in so that a loop over cells computes the power once.
// With decimal_exponent 1 and binary_exponent 0, a scaled 3 gives 3 * 0.1 = 0.3.
long double ExactAssignment::to_units(__int128 scaled, long double tenths) const {
  // cost * 10^decimal_exponent * 2^binary_exponent == scaled
  return std::ldexp(static_cast<long double>(scaled), -costs_.binary_exponent) * tenths;
}

long double ExactAssignment::excess_cost(const std::vector<int>& other) const {
  // The subtraction is done on 128-bit integers, so an alignment that costs the same as the solved
  // one gives exactly 0.
  return to_units(exact_alignment_cost(costs_, other) - exact_alignment_cost(costs_, alignment()));
}

std::vector<std::set<int>> ExactAssignment::pairs(int start_row, int end_row,
                                                  std::ostream& progress) const {
  // Both ends count, so rows 2 to 4 make 3. An end before the start gives 0 without forming the
  // difference, which could overflow for ends far apart.
  const int n = end_row < start_row ? 0 : end_row - start_row + 1;
  const auto report = [&](int done) { write_progress_line(progress, done, n); };
  std::optional<std::vector<std::set<int>>> sets;
  if (costs_.width == Width::int64) {
    sets = exact_optimal_pairs(costs_.values64.data(), costs_.rows, costs_.columns,
                               solution64_.column_of_row, solution64_.u, solution64_.v,
                               start_row, end_row, report);
  } else {
    sets = exact_optimal_pairs(costs_.values128.data(), costs_.rows, costs_.columns,
                               solution128_.column_of_row, solution128_.u, solution128_.v,
                               start_row, end_row, report);
  }
  // The solver's own duals always certify its alignment.
  return std::move(sets).value();
}

void ExactAssignment::reduced_costs_into(Matrix<double>& reduced) const {
  if (reduced.m_rows != costs_.rows || reduced.m_columns != costs_.columns) {
    reduced.resize(costs_.rows, costs_.columns);
  }
  const bool unit_scale = costs_.binary_exponent == 0 && costs_.decimal_exponent == 0;
  const long double tenths = std::pow(10.0L, -costs_.decimal_exponent);
  // One body serves both widths: u, v and row keep the integer type, so a zero reduced cost
  // reaches the output as exactly 0.0.
  const auto fill = [&](const auto& values, const auto& solution) {
    for (int i = 0; i < costs_.rows; i++) {
      // The cast comes before the product because i * columns can exceed an int.
      const auto* row = values.data() + static_cast<std::size_t>(i) * costs_.columns;
      const auto u = solution.u[i];
      const auto* v = solution.v.data();
      double* out = reduced.m_matrix[i];
      if (unit_scale) {
        // Integers as they stand: one correctly rounded conversion each.
        for (int j = 0; j < costs_.columns; j++) out[j] = static_cast<double>(row[j] - u - v[j]);
      } else {
        for (int j = 0; j < costs_.columns; j++) {
          out[j] = static_cast<double>(to_units(row[j] - u - v[j], tenths));
        }
      }
    }
  };
  if (costs_.width == Width::int64) {
    fill(costs_.values64, solution64_);
  } else {
    fill(costs_.values128, solution128_);
  }
}

}  // namespace coopt
