// The public face's words for what the library's callers refuse before the
// engine runs (the Python module): the check of costs and of solutions,
// phrased once in solution_check.cpp.
#include <cmath>
#include <string>

#include "coopt.h"
#include "solution_check.h"

namespace coopt {

std::string costs_refusal(const Matrix<double>& costs, const std::string& name) {
  const CostsCheck check = check_costs(costs);
  return check.status == CostsStatus::fits ? "" : costs_message(check, name, true);
}

std::string values_refusal(const Matrix<double>& matrix, const std::string& name) {
  const CostsCheck check = check_costs(matrix);
  if (check.status != CostsStatus::not_a_number && check.status != CostsStatus::beyond_range) {
    return check.status == CostsStatus::fits ? "" : costs_message(check, name, true);
  }
  // A finite value beyond the costs' range is a value all the same; the
  // first NaN or infinity is named.
  for (int i = 0; i < matrix.m_rows; i++) {
    for (int j = 0; j < matrix.m_columns; j++) {
      const double x = matrix.m_matrix[i][j];
      if (std::isfinite(x)) continue;
      if (std::isnan(x)) return costs_message({CostsStatus::not_a_number, i, j}, name, true);
      return name + " holds an infinite value (row " + std::to_string(i) + ", column " +
             std::to_string(j) + ")";
    }
  }
  return "";
}

std::string rows_outside_message(int rows, int columns, const std::string& range) {
  InputNames names = library_names(0, -1);
  names.rows = range;
  return solution_message(SolutionStatus::rows_outside, rows, columns, names);
}

}  // namespace coopt
