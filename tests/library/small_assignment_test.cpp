// The drop-in's short path for small matrices against the routes it
// stands in for: the same pairs and statuses on every kind of cost (ties
// among reals and decimals included), either shape and direction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "small_assignment.h"
#include "support/cost_kinds.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Few distinct values make ties, among reals too.
const std::vector<coopt::CostKind> kKinds = coopt::cost_kinds(
    {"integers with many ties", "tenths 0-0.4", "reals", "thirds 0-2/3", "1e13 in steps off every grid",
     "0.1 beside 2^-60", "square roots of 0-8"});

TEST(SmallAssignment, EqualsTheRoutes) {
  std::mt19937_64 random(2027);
  int short_path = 0;
  for (int trial = 0; trial < 6000; trial++) {
    const coopt::CostKind& kind = kKinds[static_cast<std::size_t>(trial) % kKinds.size()];
    // One trial in five a tall matrix of up to 64 columns and 256 rows.
    const bool large_tall = trial % 5 == 4;
    const int n = 1 + static_cast<int>(random() % (large_tall ? 64 : 16));
    const int m = n + static_cast<int>(random() % (large_tall ? 193 : 49));
    const bool tall = large_tall || random() % 2 == 1;
    const bool maximize = random() % 3 == 0;
    const bool forbid = trial % 11 == 0;
    const int rows = tall ? m : n;
    const int columns = tall ? n : m;
    std::vector<double> costs(static_cast<std::size_t>(rows) * columns);
    for (double& x : costs) {
      x = kind.draw(random) * (random() % 5 == 0 ? -1.0 : 1.0);
      if (forbid && random() % 6 == 0) x = maximize ? -INF : INF;
    }
    if (trial % 97 == 0) costs[random() % costs.size()] = std::nan("");
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + kind.name);
    const std::optional<coopt::LinearAssignment> small =
        coopt::small_linear_sum_assignment(costs.data(), rows, columns, maximize);
    if (!small) continue;
    short_path++;
    const coopt::LinearAssignment routes =
        coopt::linear_sum_assignment_on_routes(costs.data(), rows, columns, maximize);
    EXPECT_EQ(small->status, routes.status);
    EXPECT_EQ(small->rows, routes.rows);
    EXPECT_EQ(small->columns, routes.columns);
  }
  EXPECT_GT(short_path, 5000);
}

// Reals whose assignments tie or nearly tie in doubles, where the solve in
// doubles cannot prove its assignment the only optimum and the exact one
// decides: sums a_i + b_j (every assignment costs the same, up to
// rounding), a near copy of a row, and tiny costs beside large ones
// (which no 64-bit scale holds, so the doubles decide).
TEST(SmallAssignment, NearTiesAmongRealsEqualTheRoutes) {
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 3000; trial++) {
    const int n = 1 + static_cast<int>(random() % 16);
    const int m = n + static_cast<int>(random() % 8);
    const bool tall = trial % 2 == 1;
    const int rows = tall ? m : n;
    const int columns = tall ? n : m;
    std::vector<double> a(static_cast<std::size_t>(rows)), b(static_cast<std::size_t>(columns));
    for (double& x : a) x = std::sqrt(unit(random));
    for (double& x : b) x = std::sqrt(unit(random));
    std::vector<double> costs(static_cast<std::size_t>(rows) * columns);
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) {
        double& x = costs[static_cast<std::size_t>(i) * columns + j];
        switch (trial % 3) {
          case 0: x = a[i] + b[j]; break;
          case 1: x = i == 1 ? std::nextafter(costs[j], 2.0) : unit(random); break;
          default: x = random() % 3 == 0 ? unit(random) * 1e-20 : unit(random); break;
        }
      }
    }
    const bool maximize = trial % 5 == 0;
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::optional<coopt::LinearAssignment> small =
        coopt::small_linear_sum_assignment(costs.data(), rows, columns, maximize);
    if (!small) continue;  // on a decimal grid too fine for the short path
    const coopt::LinearAssignment routes =
        coopt::linear_sum_assignment_on_routes(costs.data(), rows, columns, maximize);
    EXPECT_EQ(small->rows, routes.rows);
    EXPECT_EQ(small->columns, routes.columns);
  }
}

TEST(SmallAssignment, TakesSmallAndTallMatricesAndLeavesTheRest) {
  for (const auto& [rows, columns] : {std::pair{17, 17}, {16, 65}, {20, 30}, {257, 40}, {100, 65}}) {
    const std::vector<double> costs(static_cast<std::size_t>(rows) * columns, 1.0);
    EXPECT_FALSE(coopt::small_linear_sum_assignment(costs.data(), rows, columns, false));
  }
  const std::vector<double> beyond = {1e301, 1, 1, 1};
  EXPECT_FALSE(coopt::small_linear_sum_assignment(beyond.data(), 2, 2, false));
  const std::vector<double> reals_forbidden = {0.1234567890123456, INF, 1, 2};
  EXPECT_FALSE(coopt::small_linear_sum_assignment(reals_forbidden.data(), 2, 2, false));
  const std::vector<double> tall(256 * 64, 1.0);
  EXPECT_TRUE(coopt::small_linear_sum_assignment(tall.data(), 256, 64, false));
}

}  // namespace
