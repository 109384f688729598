// The offers' tree of largest values against a plain scan, through changes
// that raise, lower and repeat values (NaN counts as +inf).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "max_tree.h"

namespace {

using coopt::MaxTree;

TEST(MaxTree, FollowsEveryChangeLikeAScan) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  std::mt19937_64 random(3);
  for (int n : {1, 2, 3, 7, 64, 100}) {
    std::vector<double> values(n);
    for (double& v : values) v = double(random() % 50);
    MaxTree tree;
    tree.assign(n, [&](int i) { return values[i]; });
    for (int change = 0; change < 2000; change++) {
      const int i = static_cast<int>(random() % n);
      const int kind = static_cast<int>(random() % 10);
      const double v = kind == 0 ? -INF : kind == 1 ? INF : kind == 2 ? NAN : double(random() % 50);
      values[i] = std::isnan(v) ? INF : v;
      tree.set(i, v);
      ASSERT_EQ(tree.max(), *std::max_element(values.begin(), values.end()))
          << n << " values, change " << change;
      ASSERT_EQ(tree.value(i), values[i]);
    }
  }
  EXPECT_EQ(MaxTree().max(), -INF);
}

}  // namespace
