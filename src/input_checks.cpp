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

double largest_magnitude(const Matrix<double>& original, const Matrix<double>& modified) {
  // Both matrices hold finite values (the readers refuse others).
  double largest = 0.0;
  for (int i = 0; i < original.m_rows; i++) {
    const double* o = original.m_matrix[i];
    const double* m = modified.m_matrix[i];
    for (int j = 0; j < original.m_columns; j++) {
      largest = std::max(largest, std::max(std::fabs(o[j]), std::fabs(m[j])));
    }
  }
  return largest;
}

// Whether original - modified is, within rounding, a value per row plus a
// value per column, as it is for reduced costs: the solve only ever adds to
// rows and subtracts from columns. per_cell is reduced_cost_tolerance; the
// fit's own roundings add a few 2^-53 of the largest value. A modified
// matrix of another problem misses by the size of the costs themselves.
bool differences_fit_duals(const Matrix<double>& original, const Matrix<double>& modified,
                           const std::vector<int>& alignment, double per_cell,
                           double largest) {
  const int rows = original.m_rows;
  const int columns = original.m_columns;
  // v from row 0, u from each row's aligned cell: each fitted value carries
  // the error of the cells it came from, so a residual may carry four.
  std::vector<double> v(columns);
  for (int j = 0; j < columns; j++) v[j] = original.m_matrix[0][j] - modified.m_matrix[0][j];
  const double tolerance = 4.0 * per_cell + 16.0 * std::ldexp(largest, -53);
  for (int i = 0; i < rows; i++) {
    const double* o = original.m_matrix[i];
    const double* m = modified.m_matrix[i];
    const int a = alignment[i];
    const double u = (o[a] - m[a]) - v[a];
    for (int j = 0; j < columns; j++) {
      if (!(std::fabs(((o[j] - m[j]) - u) - v[j]) <= tolerance)) return false;
    }
  }
  return true;
}

}  // namespace

double reduced_cost_tolerance(const Matrix<double>& original, const Matrix<double>& modified) {
  const double n = static_cast<double>(original.m_rows);
  return 1e-11 + 2.0 * 2.0 * (n * n + 1.0) * std::ldexp(largest_magnitude(original, modified), -53);
}

std::string not_optimal_message(const EnumerationFiles& files) {
  return files.alignment + " is not an optimal assignment of " + files.original;
}

std::string enumeration_inputs_misfit(const Matrix<double>& original,
                                      const Matrix<double>& modified,
                                      const std::vector<int>& alignment, long long start_row,
                                      long long end_row, const EnumerationFiles& files) {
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
  for (int i = 0; i < rows; i++) {
    bool fits = modified.m_matrix[i][alignment[i]] == 0.0;
    for (int j = 0; j < columns && fits; j++) fits = modified.m_matrix[i][j] >= 0.0;
    if (!fits) {
      return files.modified + " cannot belong to " + files.alignment +
             ": it has a negative entry or a non-zero aligned cell";
    }
  }
  if (!differences_fit_duals(original, modified, alignment,
                             reduced_cost_tolerance(original, modified),
                             largest_magnitude(original, modified))) {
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
