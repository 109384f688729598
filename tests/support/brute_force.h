// Ground truth for small problems: every assignment enumerated, costs in
// exact integer arithmetic (callers scale decimal costs to integers).
#ifndef BRUTE_FORCE_H
#define BRUTE_FORCE_H

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "matrix.h"

struct BruteForce {
  std::int64_t optimum = std::numeric_limits<std::int64_t>::max();
  // For each row, every column it receives in some assignment of least cost.
  std::vector<std::set<int>> optimal_columns;
};

// costs: rows x columns exact integers, rows <= columns.
inline BruteForce enumerate_assignments(const std::vector<std::vector<std::int64_t>>& costs) {
  const int rows = static_cast<int>(costs.size());
  const int columns = static_cast<int>(costs[0].size());
  BruteForce result;
  result.optimal_columns.assign(rows, {});
  std::vector<int> chosen(rows);
  std::vector<bool> used(columns, false);
  std::function<void(int, std::int64_t)> walk = [&](int row, std::int64_t sum) {
    if (row == rows) {
      if (sum < result.optimum) {
        result.optimum = sum;
        for (auto& s : result.optimal_columns) s.clear();
      }
      if (sum == result.optimum) {
        for (int i = 0; i < rows; i++) result.optimal_columns[i].insert(chosen[i]);
      }
      return;
    }
    for (int j = 0; j < columns; j++) {
      if (used[j]) continue;
      used[j] = true;
      chosen[row] = j;
      walk(row + 1, sum + costs[row][j]);
      used[j] = false;
    }
  };
  walk(0, 0);
  return result;
}

inline std::int64_t exact_cost(const std::vector<std::vector<std::int64_t>>& costs,
                               const std::vector<int>& alignment) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < alignment.size(); i++) sum += costs[i][alignment[i]];
  return sum;
}

inline Matrix<double> to_matrix(const std::vector<std::vector<std::int64_t>>& costs,
                                double scale = 1.0) {
  Matrix<double> m;
  m.resize(static_cast<int>(costs.size()), static_cast<int>(costs[0].size()));
  for (int i = 0; i < m.m_rows; i++)
    for (int j = 0; j < m.m_columns; j++) m(i, j) = static_cast<double>(costs[i][j]) / scale;
  return m;
}

#endif
