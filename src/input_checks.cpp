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

// Whether every row of modified has no negative entry and a 0 on its
// aligned cell; largest becomes its largest |value| when it does.
bool reduced_costs_fit_alignment(const Matrix<double>& modified, const std::vector<int>& alignment,
                                 double& largest) {
  largest = 0.0;
  for (int i = 0; i < modified.m_rows; i++) {
    const double* m = modified.m_matrix[i];
    bool fits = m[alignment[i]] == 0.0;
    double row_largest = 0.0;
    for (int j = 0; j < modified.m_columns; j++) {
      fits &= m[j] >= 0.0;
      row_largest = std::max(row_largest, std::fabs(m[j]));
    }
    if (!fits) return false;
    largest = std::max(largest, row_largest);
  }
  return true;
}

// Whether original - modified is, within rounding, a value per row plus a
// value per column, as it is for reduced costs: the solve only ever adds to
// rows and subtracts from columns. The tolerance is 4 reduced_cost_tolerance
// (each fitted value carries the error of the cells it came from, so a
// residual may carry four) plus the fit's own few roundings of 2^-53 of the
// largest value. A modified matrix of another problem misses by the size of
// the costs themselves. largest_modified is the modified matrix's largest
// |value|; on return, tolerance is reduced_cost_tolerance of the pair.
// One pass finds the largest residual and the original's largest |value|,
// and the tolerance they need is checked once at the end.
bool differences_fit_duals(const Matrix<double>& original, const Matrix<double>& modified,
                           const std::vector<int>& alignment, double largest_modified,
                           double& tolerance) {
  const int rows = original.m_rows;  // at least 1: the readers refuse fewer
  const int columns = original.m_columns;
  // v from row 0, u from each row's aligned cell.
  std::vector<double> v(columns);
  for (int j = 0; j < columns; j++) v[j] = original.m_matrix[0][j] - modified.m_matrix[0][j];
  double largest_residual = 0.0;
  bool not_a_number = false;
  double largest = largest_modified;
  for (int i = 0; i < rows; i++) {
    const double* o = original.m_matrix[i];
    const double* m = modified.m_matrix[i];
    const int a = alignment[i];
    const double u = (o[a] - m[a]) - v[a];
    double row_residual = 0.0;
    double row_largest = 0.0;
    for (int j = 0; j < columns; j++) {
      const double residual = std::fabs(((o[j] - m[j]) - u) - v[j]);
      row_residual = std::max(row_residual, residual);
      // inf - inf, from a modified matrix near the largest double, fails.
      not_a_number |= residual != residual;
      row_largest = std::max(row_largest, std::fabs(o[j]));
    }
    largest_residual = std::max(largest_residual, row_residual);
    largest = std::max(largest, row_largest);
  }
  tolerance = reduced_cost_tolerance(rows, largest);
  return !not_a_number && largest_residual <= 4.0 * tolerance + 16.0 * std::ldexp(largest, -53);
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
  double largest_modified = 0.0;
  if (!reduced_costs_fit_alignment(modified, alignment, largest_modified)) {
    return files.modified + " cannot belong to " + files.alignment +
           ": it has a negative entry or a non-zero aligned cell";
  }
  if (!differences_fit_duals(original, modified, alignment, largest_modified, tolerance)) {
    return files.modified + " cannot belong to " + files.alignment + ": " + files.original +
           " minus it is not a value per row plus a value per column";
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
