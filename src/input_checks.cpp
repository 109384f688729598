#include "input_checks.h"

#include <climits>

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

std::string enumeration_inputs_misfit(const Matrix<double>& modified,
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
