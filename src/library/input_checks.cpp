#include "input_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace coopt {

std::string cost_range_message(const std::string& path) {
  return path + " holds a cost beyond +-1e300, too large to solve safely";
}

std::string matrices_misfit(const Matrix<double>& original, const Matrix<double>& modified,
                            const EnumerationFiles& files) {
  if (original.m_rows != modified.m_rows || original.m_columns != modified.m_columns) {
    return files.original + " and " + files.modified + " do not have the same dimensions";
  }
  return "";
}

namespace {

enum class ReducedCosts { fit, negative_or_aligned_nonzero, no_duals };

// One pass over both matrices for two checks, whose failures are told in
// this order:
//   - every row of modified has no negative entry and a 0 on its aligned
//     cell (a row that fails ends the pass);
//   - original - modified is, within rounding, a value per row plus a value
//     per column, as it is for reduced costs: the solve only ever adds to
//     rows and subtracts from columns. A modified matrix of another problem
//     misses by the size of the costs themselves. The tolerance is 4
//     reduced_cost_tolerance (each fitted value carries the error of the
//     cells it came from, so a residual may carry four) plus the fit's own
//     few roundings of 2^-53 of the largest value; it needs the largest
//     |value| of both matrices, so the pass finds that and the largest
//     residual, and they are compared once at the end.
// When both matrices have been read through, tolerance is
// reduced_cost_tolerance of the pair.
ReducedCosts check_reduced_costs(const Matrix<double>& original, const Matrix<double>& modified,
                                 const std::vector<int>& alignment, double& tolerance) {
  const int rows = original.m_rows;  // at least 1: the readers refuse fewer
  const int columns = original.m_columns;
  // v from row 0, u from each row's aligned cell.
  std::vector<double> v(columns);
  for (int j = 0; j < columns; j++) v[j] = original.m_matrix[0][j] - modified.m_matrix[0][j];
  double largest_residual = 0.0;
  bool not_a_number = false;
  double largest = 0.0;
  for (int i = 0; i < rows; i++) {
    const double* o = original.m_matrix[i];
    const double* m = modified.m_matrix[i];
    const int a = alignment[i];
    bool fits = m[a] == 0.0;
    const double u = (o[a] - m[a]) - v[a];
    double row_residual = 0.0;
    double row_largest = 0.0;
    for (int j = 0; j < columns; j++) {
      fits &= m[j] >= 0.0;
      const double residual = std::fabs(((o[j] - m[j]) - u) - v[j]);
      row_residual = std::max(row_residual, residual);
      // inf - inf, from a modified matrix near the largest double, fails.
      not_a_number |= residual != residual;
      row_largest = std::max(row_largest, std::max(std::fabs(o[j]), std::fabs(m[j])));
    }
    if (!fits) return ReducedCosts::negative_or_aligned_nonzero;
    largest_residual = std::max(largest_residual, row_residual);
    largest = std::max(largest, row_largest);
  }
  tolerance = reduced_cost_tolerance(rows, largest);
  const bool duals =
      !not_a_number && largest_residual <= 4.0 * tolerance + 16.0 * std::ldexp(largest, -53);
  return duals ? ReducedCosts::fit : ReducedCosts::no_duals;
}

}  // namespace

double reduced_cost_tolerance(int rows, double largest) {
  const double n = static_cast<double>(rows);
  return 1e-11 + 2.0 * 2.0 * (n * n + 1.0) * std::ldexp(largest, -53);
}

std::string not_optimal_message(const EnumerationFiles& files) {
  return files.alignment + " is not an optimal assignment of " + files.original;
}

std::string enumeration_inputs_misfit(const Matrix<double>& original,
                                      const Matrix<double>& modified,
                                      const std::vector<int>& alignment, long long start_row,
                                      long long end_row, const EnumerationFiles& files,
                                      double& tolerance) {
  const int rows = modified.m_rows;
  const int columns = modified.m_columns;
  if (static_cast<int>(alignment.size()) != rows) {
    return files.alignment + " and the paired cost matrices do not have the same number of rows";
  }
  std::vector<bool> used(static_cast<std::size_t>(columns), false);
  for (int column : alignment) {
    if (column < 0 || column >= columns || used[column]) {
      return files.alignment + " must hold distinct columns within 0 and " +
             std::to_string(columns - 1);
    }
    used[column] = true;
  }
  switch (check_reduced_costs(original, modified, alignment, tolerance)) {
    case ReducedCosts::negative_or_aligned_nonzero:
      return files.modified + " cannot belong to " + files.alignment +
             ": it has a negative entry or a non-zero aligned cell";
    case ReducedCosts::no_duals:
      return files.modified + " cannot belong to " + files.alignment + ": " + files.original +
             " minus it is not a value per row plus a value per column";
    case ReducedCosts::fit:
      break;
  }
  const bool int_rows = start_row >= INT_MIN && start_row <= INT_MAX && end_row >= INT_MIN &&
                        end_row <= INT_MAX;
  if (!int_rows || (end_row >= start_row && (start_row < 0 || end_row > rows - 1))) {
    return std::to_string(start_row) + " and " + std::to_string(end_row) +
           " do not lie within the rows 0 to " + std::to_string(rows - 1) + " of " +
           files.original;
  }
  return "";
}

}  // namespace coopt
