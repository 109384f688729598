// Ground truth for small problems: every assignment enumerated, costs in
// exact integer arithmetic (callers scale decimal costs to integers).
#ifndef BRUTE_FORCE_H
#define BRUTE_FORCE_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "exact_costs.h"
#include "matrix.h"

struct BruteForce {
  std::int64_t optimum = std::numeric_limits<std::int64_t>::max();
  // For each row, every column it receives in some assignment of least cost.
  std::vector<std::set<int>> optimal_columns;
};

// Every assignment with its cost, in the order of the enumeration (rows
// take their columns in ascending order, row 0 slowest). costs: rows x
// columns exact integers, rows <= columns.
struct Enumerated {
  std::vector<int> alignment;
  std::int64_t cost;
};
inline std::vector<Enumerated> all_assignments(const std::vector<std::vector<std::int64_t>>& costs) {
  const int rows = static_cast<int>(costs.size());
  const int columns = static_cast<int>(costs[0].size());
  std::vector<Enumerated> all;
  std::vector<int> chosen(rows);
  std::vector<bool> used(columns, false);
  std::function<void(int, std::int64_t)> walk = [&](int row, std::int64_t sum) {
    if (row == rows) {
      all.push_back({chosen, sum});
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
  return all;
}

inline BruteForce enumerate_assignments(const std::vector<std::vector<std::int64_t>>& costs) {
  BruteForce result;
  result.optimal_columns.assign(costs.size(), {});
  const std::vector<Enumerated> all = all_assignments(costs);
  for (const Enumerated& e : all) result.optimum = std::min(result.optimum, e.cost);
  for (const Enumerated& e : all) {
    if (e.cost != result.optimum) continue;
    for (std::size_t i = 0; i < costs.size(); i++) result.optimal_columns[i].insert(e.alignment[i]);
  }
  return result;
}

// regret[i][j]: the least cost of an assignment giving row i column j, less
// the least cost of all.
inline std::vector<std::vector<std::int64_t>> brute_force_regrets(
    const std::vector<std::vector<std::int64_t>>& costs) {
  const std::vector<Enumerated> all = all_assignments(costs);
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  for (const Enumerated& e : all) least = std::min(least, e.cost);
  std::vector<std::vector<std::int64_t>> regret(
      costs.size(), std::vector<std::int64_t>(costs[0].size(), std::numeric_limits<std::int64_t>::max()));
  for (const Enumerated& e : all) {
    for (std::size_t i = 0; i < costs.size(); i++) {
      std::int64_t& r = regret[i][e.alignment[i]];
      r = std::min(r, e.cost - least);
    }
  }
  return regret;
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

// Every assignment of costs already scaled to exact integers of any width
// (exact_costs.h): the columns of the least-cost assignments, and a
// cheapest assignment costing more than the least, if there is one.
struct ScaledBruteForce {
  std::vector<std::set<int>> optimal_columns;
  std::vector<int> next_best;  // empty when every assignment costs the least
};

inline ScaledBruteForce enumerate_scaled(const coopt::ScaledCosts& costs) {
  return costs.visit([&](const auto* values) {
    using T = std::remove_cv_t<std::remove_pointer_t<decltype(values)>>;
    const int rows = costs.rows;
    const int columns = costs.columns;
    std::vector<std::pair<T, std::vector<int>>> all;
    std::vector<int> chosen(static_cast<std::size_t>(rows));
    std::vector<bool> used(static_cast<std::size_t>(columns), false);
    std::function<void(int)> walk = [&](int row) {
      if (row == rows) {
        all.emplace_back(coopt::alignment_cost(values, columns, chosen), chosen);
        return;
      }
      for (int j = 0; j < columns; j++) {
        if (used[j]) continue;
        used[j] = true;
        chosen[row] = j;
        walk(row + 1);
        used[j] = false;
      }
    };
    walk(0);
    T optimum = all[0].first;
    for (const auto& [sum, alignment] : all) optimum = std::min(optimum, sum);
    ScaledBruteForce result;
    result.optimal_columns.assign(static_cast<std::size_t>(rows), {});
    const std::pair<T, std::vector<int>>* next = nullptr;
    for (const auto& entry : all) {
      if (entry.first == optimum) {
        for (int i = 0; i < rows; i++) result.optimal_columns[i].insert(entry.second[i]);
      } else if (next == nullptr || entry.first < next->first) {
        next = &entry;
      }
    }
    if (next != nullptr) result.next_best = next->second;
    return result;
  });
}

#endif
