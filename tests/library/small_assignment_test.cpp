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

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// A value of one kind: few distinct values make ties, among reals too.
double draw(int kind, std::mt19937_64& random) {
  const double u = static_cast<double>(random() % 1000000) / 1000000.0;
  switch (kind) {
    case 0: return static_cast<double>(random() % 4);                  // integers, tied
    case 1: return static_cast<double>(random() % 5) / 10.0;           // tenths, tied
    case 2: return std::ldexp(static_cast<double>(random() >> 11), -53);  // reals [0, 1)
    case 3: return (random() % 3) * (1.0 / 3.0);                       // thirds: reals, tied
    case 4: return u * 1e13 + static_cast<double>(random() % 7);       // large, off every grid
    case 5: return random() % 2 ? 0.1 : std::ldexp(1.0, -60);          // a decimal beside a tiny real
    default: return std::sqrt(static_cast<double>(random() % 9));      // a few reals, some tied
  }
}

TEST(SmallAssignment, EqualsTheRoutes) {
  std::mt19937_64 random(2027);
  int short_path = 0;
  for (int trial = 0; trial < 6000; trial++) {
    const int kind = trial % 7;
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
      x = draw(kind, random) * (random() % 5 == 0 ? -1.0 : 1.0);
      if (forbid && random() % 6 == 0) x = maximize ? -INF : INF;
    }
    if (trial % 97 == 0) costs[random() % costs.size()] = std::nan("");
    SCOPED_TRACE("trial " + std::to_string(trial) + ", kind " + std::to_string(kind));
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
