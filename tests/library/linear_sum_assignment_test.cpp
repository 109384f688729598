// coopt::linear_sum_assignment against every assignment enumerated, with
// forbidden pairs, either shape and both directions, in each arithmetic it
// may choose: integers and decimals in 32-bit integers (the copy made on the
// first row's grid, or again on a finer one), integers in doubles, integers
// whose big M passes the doubles' exact range (64-bit integers), other
// reals (doubles).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "coopt.h"
#include "support/cost_kinds.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Exact integer costs, nullopt where forbidden.
using Problem = std::vector<std::vector<std::optional<std::int64_t>>>;

// The least total over assignments of every row of the smaller side;
// nullopt when each needs a forbidden pair.
std::optional<std::int64_t> least_total(const Problem& p) {
  const int rows = static_cast<int>(p.size());
  const int columns = static_cast<int>(p[0].size());
  const bool by_rows = rows <= columns;
  const int n = by_rows ? rows : columns;
  const int m = by_rows ? columns : rows;
  const auto at = [&](int k, int l) { return by_rows ? p[k][l] : p[l][k]; };
  std::optional<std::int64_t> best;
  std::vector<bool> used(static_cast<std::size_t>(m), false);
  std::function<void(int, std::int64_t)> walk = [&](int k, std::int64_t sum) {
    if (k == n) {
      if (!best || sum < *best) best = sum;
      return;
    }
    for (int l = 0; l < m; l++) {
      if (used[l] || !at(k, l)) continue;
      used[l] = true;
      walk(k + 1, sum + *at(k, l));
      used[l] = false;
    }
  };
  walk(0, 0);
  return best;
}

TEST(LinearSumAssignment, LeastTotalOfEnumerationWithForbiddenPairs) {
  const std::vector<coopt::CostKind> kinds = coopt::cost_kinds(
      {"integers -20..20", "multiples of 10^7 to 2*10^8", "multiples of 10^12 to 2*10^13",
       "thousandths -0.02..0.02", "thirds", "halves in the first row, then quarters",
       "integers in the first row, then thirds"});
  std::mt19937_64 random(26);
  int infeasible = 0;
  for (const coopt::CostKind& kind : kinds) {
    for (int trial = 0; trial < 300; trial++) {
      const int rows = 1 + static_cast<int>(random() % 6);
      const int columns = 1 + static_cast<int>(random() % 6);
      const bool maximize = random() % 2 == 0;
      const unsigned forbidden_percent = random() % 60;
      Problem p(rows, std::vector<std::optional<std::int64_t>>(columns));
      std::vector<double> costs;
      for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
          const bool forbidden = random() % 100 < forbidden_percent;
          const std::int64_t units = kind.units(random, i, j);
          if (!forbidden) p[i][j] = units;
          const double cost = forbidden ? INF : kind.value(units);
          costs.push_back(maximize ? -cost : cost);
        }
      }
      SCOPED_TRACE(kind.name + " trial " + std::to_string(trial) + " " + std::to_string(rows) +
                   " x " + std::to_string(columns) + (maximize ? " maximize" : ""));
      const coopt::LinearAssignment a =
          coopt::linear_sum_assignment(costs.data(), rows, columns, maximize);
      const std::optional<std::int64_t> best = least_total(p);
      if (!best) {
        EXPECT_EQ(a.status, coopt::AssignmentStatus::INFEASIBLE);
        EXPECT_TRUE(a.rows.empty() && a.columns.empty());
        infeasible++;
        continue;
      }
      ASSERT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
      ASSERT_EQ(a.rows.size(), static_cast<std::size_t>(std::min(rows, columns)));
      ASSERT_EQ(a.columns.size(), a.rows.size());
      std::vector<bool> column_used(static_cast<std::size_t>(columns), false);
      std::int64_t total = 0;
      for (std::size_t k = 0; k < a.rows.size(); k++) {
        if (k > 0) {
          EXPECT_LT(a.rows[k - 1], a.rows[k]);
        }
        ASSERT_FALSE(column_used[a.columns[k]]);
        column_used[a.columns[k]] = true;
        const auto& cell = p[a.rows[k]][a.columns[k]];
        ASSERT_TRUE(cell.has_value()) << "a forbidden pair was made";
        total += *cell;
      }
      EXPECT_EQ(total, *best);
    }
  }
  EXPECT_GT(infeasible, 50);
}

// Large enough for the survey's parts to run on two cores where two are
// free: the first half of the rows integers, the second hundredths (the
// copy on the first row's grid is made again), maximised or not, with a
// forbidden pair per row; the optimum against the same problem in whole
// hundredths, forbidden pairs priced at 2^40 (another way: no grid to
// guess again, and too large for 32 bits).
TEST(LinearSumAssignment, HalvesOfTheRowsOnDifferentGrids) {
  const int n = 520;
  for (const bool maximize : {false, true}) {
    std::mt19937_64 random(maximize ? 5 : 6);
    std::vector<double> costs;
    std::vector<std::int64_t> hundredths;  // minimised, forbidden ones priced out
    for (int i = 0; i < n; i++) {
      const int forbidden = static_cast<int>(random() % n);
      for (int j = 0; j < n; j++) {
        const std::int64_t k = static_cast<std::int64_t>(random() % 10000) * (i < n / 2 ? 100 : 1);
        costs.push_back(j == forbidden ? (maximize ? -INF : INF)
                                       : (maximize ? -1.0 : 1.0) * static_cast<double>(k) / 100.0);
        hundredths.push_back(j == forbidden ? std::int64_t(1) << 40 : k);
      }
    }
    const coopt::LinearAssignment a = coopt::linear_sum_assignment(costs.data(), n, n, maximize);
    ASSERT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
    const std::vector<double> whole(hundredths.begin(), hundredths.end());
    const coopt::LinearAssignment b = coopt::linear_sum_assignment(whole.data(), n, n, false);
    ASSERT_EQ(b.status, coopt::AssignmentStatus::OPTIMAL);
    std::int64_t total = 0;
    std::int64_t least = 0;
    for (int i = 0; i < n; i++) {
      total += hundredths[static_cast<std::size_t>(i) * n + a.columns[i]];
      least += hundredths[static_cast<std::size_t>(i) * n + b.columns[i]];
    }
    EXPECT_EQ(total, least) << (maximize ? "maximize" : "minimize");
  }
}

TEST(LinearSumAssignment, StatusesAndEmptyShapes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> costs;
    int rows;
    int columns;
    bool maximize;
    coopt::AssignmentStatus status;
  };
  using S = coopt::AssignmentStatus;
  const std::vector<Case> cases = {
      {"NaN", {1, nan, 2, 3}, 2, 2, false, S::INVALID_ENTRY},
      {"-inf minimising", {1, -INF, 2, 3}, 2, 2, false, S::INVALID_ENTRY},
      {"+inf maximising", {1, INF, 2, 3}, 2, 2, true, S::INVALID_ENTRY},
      {"NaN beside a forbidden pair", {INF, INF, nan}, 3, 1, false, S::INVALID_ENTRY},
      {"every pair forbidden", {INF, INF, INF}, 1, 3, false, S::INFEASIBLE},
      {"two columns, only one row allowed", {1, 2, INF, INF, INF, INF}, 3, 2, false, S::INFEASIBLE},
      {"beyond 1e300", {1, 2e300, 2, 3}, 2, 2, false, S::OUT_OF_RANGE},
      {"-inf maximising forbids", {-INF, 1, 1, -INF}, 2, 2, true, S::OPTIMAL},
      {"1e300 with a forbidden pair", {1e300, INF, -1e300, 5e299}, 2, 2, false, S::OPTIMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const coopt::LinearAssignment a =
        coopt::linear_sum_assignment(c.costs.data(), c.rows, c.columns, c.maximize);
    EXPECT_EQ(a.status, c.status);
    if (c.status != S::OPTIMAL) {
      EXPECT_TRUE(a.rows.empty() && a.columns.empty());
    }
  }
  const coopt::LinearAssignment forced =
      coopt::linear_sum_assignment(std::vector<double>{1e300, INF, -1e300, 5e299}.data(), 2, 2);
  EXPECT_EQ(forced.columns, (std::vector<int>{0, 1}));
  for (const auto& [rows, columns] : {std::pair{0, 0}, {0, 3}, {2, 0}}) {
    const coopt::LinearAssignment a = coopt::linear_sum_assignment(nullptr, rows, columns);
    EXPECT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
    EXPECT_TRUE(a.rows.empty() && a.columns.empty());
  }
}

TEST(LinearSumAssignment, RaisedStopFlagThrowsStopped) {
  std::vector<double> costs(300 * 300);
  std::mt19937_64 random(1);
  for (double& c : costs) c = static_cast<double>(random() % 1000) / 7.0;
  const std::atomic<bool> stop{true};
  EXPECT_THROW(coopt::linear_sum_assignment(costs.data(), 300, 300, false, &stop), coopt::Stopped);
}

}  // namespace
