// Regrets against brute force over every assignment: for each pair, the
// least total cost of an assignment giving the row that column, less the
// least total cost; and the columns within a limit, at a regret and just
// below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "regrets.h"
#include "shortest_path_solver.h"
#include "support/brute_force.h"

namespace {

using Grid = std::vector<std::vector<std::int64_t>>;

// Flattens g row by row with each cost times factor, solves it once, and queries one RegretSearch
// for every row, first without a limit and then with two. The brute force runs on the unscaled
// grid, since a positive factor multiplies every regret alike. g needs at least one row.
template <class T>
void check_regrets(const Grid& g, T factor, std::mt19937& random, const std::string& what) {
  const int rows = static_cast<int>(g.size());
  const int columns = static_cast<int>(g[0].size());
  std::vector<T> costs;
  for (const auto& r : g)
    for (const std::int64_t x : r) costs.push_back(static_cast<T>(x) * factor);
  const auto solution = coopt::solve_assignment(costs.data(), rows, columns);
  coopt::RegretSearch<T> search(costs.data(), rows, columns, solution);
  const Grid truth = brute_force_regrets(g);
  std::vector<typename coopt::RegretSearch<T>::Entry> row;
  for (int i = 0; i < rows; i++) {
    // Without a limit the row lists every column in ascending order, so entry j must be column j.
    search.row(i, std::nullopt, row);
    ASSERT_EQ(static_cast<int>(row.size()), columns) << what;
    for (int j = 0; j < columns; j++) {
      ASSERT_EQ(row[j].column, j);
      ASSERT_TRUE(row[j].regret == static_cast<T>(truth[i][j]) * factor)
          << what << " row " << i << " column " << j << ": " << static_cast<double>(row[j].regret)
          << " instead of " << truth[i][j] * static_cast<double>(factor);
    }
    // A limit at one of the row's regrets, and just below it.
    const std::int64_t at = truth[i][static_cast<std::size_t>(random() % columns)];
    // The limit is inclusive: with regrets 0, 3, 5 and at = 3, limit 3 wants columns 0 and 1,
    // limit 2 only column 0.
    for (const std::int64_t limit : {at, at - 1}) {
      // Regrets are never negative, so at = 0 leaves no limit below it to try.
      if (limit < 0) continue;
      search.row(i, static_cast<T>(limit) * factor, row);
      std::vector<int> want;
      for (int j = 0; j < columns; j++) {
        if (truth[i][j] <= limit) want.push_back(j);
      }
      std::vector<int> got;
      for (const auto& e : row) got.push_back(e.column);
      ASSERT_EQ(got, want) << what << " row " << i << " limit " << limit;
    }
  }
}

TEST(Regrets, MatchBruteForceOnEveryShape) {
  std::mt19937 random(23);
  struct Kind {
    const char* name;
    int lo, hi;
  };
  const std::vector<Kind> kinds = {{"ties 0-2", 0, 2}, {"0-99", 0, 99}, {"negative", -40, 40}};
  for (const Kind& kind : kinds) {
    for (int trial = 0; trial < 300; trial++) {
      const int rows = 1 + static_cast<int>(random() % 4);
      // Never fewer columns than rows, so every row can get a column of its own.
      const int columns = rows + static_cast<int>(random() % 4);  // up to 4 x 7
      Grid g(static_cast<std::size_t>(rows), std::vector<std::int64_t>(static_cast<std::size_t>(columns)));
      for (auto& r : g)
        for (auto& x : r) x = kind.lo + static_cast<int>(random() % static_cast<unsigned>(kind.hi - kind.lo + 1));
      const std::string what = std::string(kind.name) + " trial " + std::to_string(trial) + " " +
                               std::to_string(rows) + "x" + std::to_string(columns);
      check_regrets<std::int64_t>(g, 1, random, what);
      // A factor of 2^80 pushes nonzero costs past 64 bits, so narrowing them anywhere in the
      // search would show.
      check_regrets<__int128>(g, static_cast<__int128>(1) << 80, random, what + " in 128 bits");
      // A failed ASSERT returns only from check_regrets; without this the remaining trials would
      // still run.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
