// talquin --fast and Method::FAST: a least-cost alignment, reduced costs
// that certify it, and the same optimal pairs as the Munkres steps.
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coopt.h"
#include "exact_costs.h"
#include "shortest_path_solver.h"
#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/temp_dir.h"

namespace {

using namespace coopt;
using Costs = std::vector<std::vector<std::int64_t>>;

const std::string TALQUIN = TALQUIN_PATH;
const std::string VORNISH = VORNISH_PATH;

std::vector<CostKind> kinds() {
  return cost_kinds({"integers with many ties", "integers 0-99", "negative integers", "hundredths 0-2.99",
                     // the double way, exactly known
                     "dyadic reals of 40 bits"});
}

TEST(FastSolve, LeastCostAndACertificateOnGeneratedProblems) {
  std::mt19937_64 random(314);
  for (const auto& kind : kinds()) {
    for (int trial = 0; trial < 300; trial++) {
      const Costs costs = random_problem(random, kind, 6);
      const int rows = static_cast<int>(costs.size());
      const int columns = static_cast<int>(costs[0].size());
      const std::string where = kind.name + " trial " + std::to_string(trial) + " " +
                                std::to_string(rows) + "x" + std::to_string(columns);
      const Matrix<double> original = costs_of(kind, costs);
      std::ostringstream progress;
      const Solution fast = solve(original, &progress, nullptr, Method::FAST);
      const BruteForce truth = enumerate_assignments(costs);
      ASSERT_EQ(exact_cost(costs, fast.alignment), truth.optimum) << where;
      std::set<int> distinct(fast.alignment.begin(), fast.alignment.end());
      ASSERT_EQ(static_cast<int>(distinct.size()), rows) << where;
      for (int i = 0; i < rows; i++) {
        ASSERT_EQ(fast.reduced.m_matrix[i][fast.alignment[i]], 0.0) << where;
        for (int j = 0; j < columns; j++) ASSERT_GE(fast.reduced.m_matrix[i][j], 0.0) << where;
      }
      // The same sets as from the steps' outputs, from any of them.
      const Solution steps = solve(original);
      const auto pairs = optimal_pairs(original, fast.alignment, fast.reduced, 0, rows - 1);
      ASSERT_EQ(pairs, optimal_pairs(original, steps.alignment, steps.reduced, 0, rows - 1))
          << where;
      ASSERT_EQ(pairs, truth.optimal_columns) << where;
    }
  }
}

// Costs held as 32-bit integers in the matrix's own rows: a first row of
// integers before halves (the rows before are multiplied by 10), before
// thirds (off every grid) or before integers past 2^25 (both turned back
// into their costs for the other ways). Exact optimum, certificate, sets.
TEST(FastSolve, RowsTurnedIntoIntegersInPlaceEitherWay) {
  std::mt19937_64 random(2025);
  for (const CostKind& kind :
       cost_kinds({"integers 0-49 in the first row, then halves", "integers 0-49 in the first row, then thirds",
                   "integers 0-49 in the first row, then up to 10^8"})) {
    for (int trial = 0; trial < 150; trial++) {
      const int rows = 1 + static_cast<int>(random() % 6);
      const int columns = rows + static_cast<int>(random() % 3);
      const Costs costs = draw_units(kind, rows, columns, random);
      const std::string where = kind.name + " trial " + std::to_string(trial);
      const Matrix<double> original = costs_of(kind, costs);
      const Solution fast = solve(original, nullptr, nullptr, Method::FAST);
      const BruteForce truth = enumerate_assignments(costs);
      ASSERT_EQ(exact_cost(costs, fast.alignment), truth.optimum) << where;
      for (int i = 0; i < rows; i++) {
        ASSERT_EQ(fast.reduced.m_matrix[i][fast.alignment[i]], 0.0) << where;
        for (int j = 0; j < columns; j++) ASSERT_GE(fast.reduced.m_matrix[i][j], 0.0) << where;
      }
      ASSERT_EQ(optimal_pairs(original, fast.alignment, fast.reduced, 0, rows - 1),
                truth.optimal_columns)
          << where;
    }
  }
}

// Large enough for the rows' parts to convert on two cores where there are
// two: a first half of integers before a second of halves (the parts of
// the first multiplied up) or of thirds (every part turned back). The
// optimum against the 64-bit solver on the costs' own units.
TEST(FastSolve, HalvesOfTheRowsOnDifferentGrids) {
  const int n = 520;  // 270,400 cells
  for (const std::int64_t scale : {2, 3}) {
    std::mt19937_64 random(static_cast<std::uint64_t>(scale));
    Costs costs(n, std::vector<std::int64_t>(n));
    std::vector<std::int64_t> flat;
    for (int i = 0; i < n; i++) {
      for (auto& c : costs[i]) {
        c = static_cast<std::int64_t>(random() % 1000) * (i < n / 2 ? scale : 1);
        flat.push_back(c);
      }
    }
    const Matrix<double> original = to_matrix(costs, static_cast<double>(scale));
    const Solution fast = solve(original, nullptr, nullptr, Method::FAST);
    const auto exact = solve_assignment(flat.data(), n, n);
    ASSERT_EQ(exact_cost(costs, fast.alignment), exact_cost(costs, exact.column_of_row)) << scale;
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(fast.reduced.m_matrix[i][fast.alignment[i]], 0.0) << scale;
      for (int j = 0; j < n; j++) ASSERT_GE(fast.reduced.m_matrix[i][j], 0.0) << scale;
    }
  }
}

TEST(FastSolve, ProgressLinesHaveTheStepsForm) {
  // Every row wants column 0: one row is placed at once, the others by
  // augmenting paths, one line each.
  Matrix<double> m;
  m.resize(4, 4);
  const double costs[4][4] = {{0, 5, 5, 5}, {0, 6, 7, 8}, {0, 9, 6, 7}, {0, 8, 9, 6}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m(i, j) = costs[i][j];
  std::ostringstream fast, steps;
  solve(m, &fast, nullptr, Method::FAST);
  solve(m, &steps);
  EXPECT_EQ(fast.str(),
            "progress = 0%\nprogress = 33.3333%\nprogress = 66.6667%\nprogress = 100%\n");
  EXPECT_EQ(fast.str(), steps.str());
}

// talquin --fast, then vornish over every row: the pairs file is byte for
// byte the one the default's outputs give.
TEST(FastSolve, VornishPairsFileEqualsTheDefaultsOnEveryKind) {
  std::mt19937_64 random(2718);
  const std::vector<std::pair<int, int>> shapes = {{6, 6}, {30, 30}, {8, 40}, {60, 61}};
  for (const CostKind& kind : cost_kinds({"integers 0-99", "integers 0-2", "hundredths 0-1.19", "reals"})) {
    for (const auto& [rows, columns] : shapes) {
      const std::string text = matrix_text(generate(kind, rows, columns, random));
      SCOPED_TRACE(kind.name + " " + std::to_string(rows) + "x" + std::to_string(columns));
      TempDir dir;
      dir.write("o", text);
      const std::string last = std::to_string(rows - 1);
      ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
      ASSERT_EQ(dir.run(VORNISH, {"p", "a", "m", "o", "0", last}).status, 0);
      const RunResult fast = dir.run(TALQUIN, {"--fast", "fa", "fm", "o"});
      ASSERT_EQ(fast.status, 0) << fast;
      const RunResult pairs = dir.run(VORNISH, {"fp", "fa", "fm", "o", "0", last});
      ASSERT_EQ(pairs.status, 0) << pairs;
      EXPECT_EQ(dir.read("fp_0_" + last), dir.read("p_0_" + last));
    }
  }
}

TEST(FastSolve, OptionInTheWrongPlaceOrUnknownGetsTheUsage) {
  const std::string usage =
      "Usage: talquin <one_opt_align_file> <mod_paired_cost_matrix_file> "
      "<ori_paired_cost_matrix_file>\n";
  const std::vector<std::vector<std::string>> cases = {
      {"a", "--fast", "m", "o"}, {"a", "m", "o", "--fast"}, {"--fast", "a", "m"},
      {"--fast"},                {"--quick", "a", "m", "o"}, {"--fast", "--fast", "a", "m", "o"},
      {"a", "m", "--o"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    dir.write("o", "2 2\n1 2\n3 4\n");
    const RunResult r = dir.run(TALQUIN, args);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(dir.exists("a") || dir.exists("m"));
  }
}

}  // namespace
