// Regrets against brute force over every assignment: for each pair, the
// least total cost of an assignment giving the row that column, less the
// least total cost; and the columns within a limit, at a regret and just
// below it. Then the pairs of rows handed on a row at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exact_assignment.h"
#include "regrets.h"
#include "shortest_path_solver.h"
#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/small_grids.h"

namespace {

using Grid = std::vector<std::vector<std::int64_t>>;

template <class T>
void check_regrets(const Grid& g, T factor, std::mt19937_64& random, const std::string& what) {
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
    for (const std::int64_t limit : {at, at - 1}) {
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
  std::mt19937_64 random(23);
  const auto kinds = coopt::cost_kinds({"integers 0-2", "integers 0-99", "integers -40..40"});
  for_each_small_grid(kinds, 300, random, [&](const coopt::CostKind&, const Grid& g, const std::string& what) {
    check_regrets<std::int64_t>(g, 1, random, what);
    check_regrets<__int128>(g, static_cast<__int128>(1) << 80, random, what + " in 128 bits");
  });
}

// visit_pairs_of_rows hands each row on before the next is reported done
// (a listing by limit streams), with the columns and regret texts that
// visit_regrets gives; the plain pairs are the zero graph's sets plus the
// given column.
TEST(Regrets, PairsOfRowsAreHandedOnRowByRow) {
  std::mt19937_64 random(31);
  coopt::Matrix<double> costs;
  costs.resize(40, 50);
  for (int i = 0; i < costs.m_rows; i++)
    for (int j = 0; j < costs.m_columns; j++) costs(i, j) = static_cast<double>(random() % 7) / 4.0;
  std::optional<coopt::ExactAssignment> exact = coopt::ExactAssignment::scale(costs);
  exact->solve();
  const std::vector<int>& given = exact->alignment();
  const int first = 3;
  const int last = 37;
  const std::vector<std::set<int>> zero_graph = [&] {
    std::ostringstream ignored;
    return exact->pairs(first, last, ignored);
  }();
  for (const std::optional<coopt::ExactLimit>& within : {std::optional<coopt::ExactLimit>(),
                                                        std::optional(coopt::exact_limit(0.5))}) {
    for (const bool want_texts : {false, true}) {
      const bool streams = within || want_texts;
      std::ostringstream progress;
      int next = first;
      exact->visit_pairs_of_rows(
          first, last, given, within, want_texts, progress,
          [&](int row, const std::vector<int>& columns, const std::vector<std::string>& texts) {
            ASSERT_EQ(row, next++);
            const std::string lines = progress.str();
            if (streams) {
              EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), row - first) << row;
            }
            std::vector<int> want;
            std::vector<std::string> want_text;
            if (!streams) {
              want.assign(zero_graph[row - first].begin(), zero_graph[row - first].end());
            } else {
              exact->visit_regrets(row, row, within ? *within : coopt::ExactLimit{}, true,
                                   [&](int, int j, double, const std::string& text) {
                                     want.push_back(j);
                                     want_text.push_back(text);
                                   }, {}, &given);
            }
            EXPECT_EQ(columns, want) << row;
            EXPECT_EQ(texts, want_texts ? want_text : std::vector<std::string>()) << row;
          });
      EXPECT_EQ(next, last + 1);
    }
  }
}

}  // namespace
