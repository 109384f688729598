// Ground truth for small problems: every assignment enumerated, costs in
// exact integer arithmetic (callers scale decimal costs to integers).
#ifndef BRUTE_FORCE_H
#define BRUTE_FORCE_H

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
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

inline coopt::Matrix<double> to_matrix(const std::vector<std::vector<std::int64_t>>& costs,
                                double scale = 1.0) {
  coopt::Matrix<double> m;
  m.resize(static_cast<int>(costs.size()), static_cast<int>(costs[0].size()));
  for (int i = 0; i < m.m_rows; i++)
    for (int j = 0; j < m.m_columns; j++) m(i, j) = static_cast<double>(costs[i][j]) / scale;
  return m;
}

// A kind of generated problem: exact costs cost(random) / scale.
struct ScaledKind {
  std::string name;
  double scale;
  std::function<std::int64_t(std::mt19937_64&)> cost;
};

// A random problem of that kind: 1 to max_rows rows, and a third of the
// time up to 3 columns more than rows; costs drawn row by row.
inline std::vector<std::vector<std::int64_t>> random_problem(std::mt19937_64& random, const ScaledKind& kind,
                                                             int max_rows) {
  const int rows = 1 + static_cast<int>(random() % static_cast<unsigned>(max_rows));
  const int columns = rows + static_cast<int>(random() % 3 == 0 ? random() % 4 : 0);
  std::vector<std::vector<std::int64_t>> costs(rows, std::vector<std::int64_t>(columns));
  for (auto& row : costs)
    for (auto& value : row) value = kind.cost(random);
  return costs;
}

#endif
