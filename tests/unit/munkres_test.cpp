// The solver and the optimal pairs of its solutions: worked examples, then
// optimality and completeness against enumeration of every assignment on
// generated problems.
#include "munkres.h"
#include "coopt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/munkres_test_access.h"

namespace {

using namespace coopt;

using Costs = std::vector<std::vector<std::int64_t>>;

struct Solved {
  std::vector<int> alignment;
  Matrix<double> modified;
  std::string progress;
};

Solved solve_with_munkres(Matrix<double> matrix) {
  std::ostringstream progress;
  Munkres munkres(&progress);
  Solved s;
  munkres.solve(s.alignment, matrix);
  s.modified = matrix;
  s.progress = progress.str();
  return s;
}

std::vector<std::vector<double>> rows_of(Matrix<double>& m) {
  std::vector<std::vector<double>> rows(m.m_rows);
  for (int i = 0; i < m.m_rows; i++)
    for (int j = 0; j < m.m_columns; j++) rows[i].push_back(m(i, j));
  return rows;
}

struct Enumerated {
  std::vector<std::set<int>> pairs;
  std::string progress;
};

// The optimal pairs of the solve, as the library (and vornish) give them.
Enumerated enumerate(Solved& s, Matrix<double>& original, int start_row, int end_row) {
  std::ostringstream progress;
  Enumerated e;
  e.pairs = coopt::optimal_pairs(original, s.alignment, s.modified, start_row, end_row, &progress);
  e.progress = progress.str();
  return e;
}

TEST(Solve, WorkedThreeByThree) {
  Matrix<double> m = to_matrix({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}});
  std::ostringstream progress;
  Munkres munkres(&progress);
  std::vector<int> alignment = {7, 7, 7, 7, 7};  // earlier entries are overwritten
  munkres.solve(alignment, m);
  EXPECT_EQ(alignment, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(rows_of(m), (std::vector<std::vector<double>>{{1, 0, 1}, {0, 0, 4}, {0, 1, 0}}));
  EXPECT_EQ(progress.str(), "progress = 0%\nprogress = 100%\n");
  // The diagnostic counts the zeros of the reduced matrix the solve gave.
  testing::internal::CaptureStdout();
  countzeros(m, "end");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "zero-count at end = 5\n");
}

// The worked example, one step at a time, with the marks, covers and costs
// after each: the order in which step 4 primes and where the adjustment
// lands are what make the result the literal method's.
TEST(Solve, WorkedThreeByThreeStepByStep) {
  using Access = MunkresTestAccess;
  using Next = Access::Next;
  using Rows = std::vector<std::vector<double>>;
  Munkres munkres;
  Access::load(munkres, to_matrix({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}}));
  auto cost = [&] {
    Matrix<double> copy = Access::cost(munkres);
    return rows_of(copy);
  };
  auto covers = [](const std::vector<char>& flags) { return std::vector<int>(flags.begin(), flags.end()); };

  ASSERT_EQ(Access::step12(munkres), Next::step3);
  EXPECT_EQ(cost(), (Rows{{2, 0, 2}, {1, 0, 5}, {0, 0, 0}}));
  EXPECT_EQ(Access::star_in_row(munkres), (std::vector<int>{1, -1, 0}));

  ASSERT_EQ(Access::step3(munkres), Next::step4);
  EXPECT_EQ(covers(Access::col_covered(munkres)), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(covers(Access::row_covered(munkres)), (std::vector<int>{0, 0, 0}));

  // (2, 2) is the only uncovered zero; its row holds a star in column 0.
  ASSERT_EQ(Access::step4(munkres), Next::step4);
  EXPECT_EQ(Access::prime_in_row(munkres), (std::vector<int>{-1, -1, 2}));
  EXPECT_EQ(covers(Access::row_covered(munkres)), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(covers(Access::col_covered(munkres)), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(cost(), (Rows{{2, 0, 2}, {1, 0, 5}, {0, 0, 0}})) << "no adjustment yet";

  // No uncovered zero: the least uncovered cost, 1 at (1, 0), is added to
  // row 2 and taken from columns 0 and 2; row 1 has no star.
  ASSERT_EQ(Access::step4(munkres), Next::step5);
  EXPECT_EQ(cost(), (Rows{{1, 0, 1}, {0, 0, 4}, {0, 1, 0}}));
  EXPECT_EQ(Access::prime_in_row(munkres), (std::vector<int>{-1, 0, 2}));

  // The path (1, 0) -> star (2, 0) -> prime (2, 2) flips.
  ASSERT_EQ(Access::step5(munkres), Next::step3);
  EXPECT_EQ(Access::star_in_row(munkres), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(Access::prime_in_row(munkres), (std::vector<int>{-1, -1, -1}));

  ASSERT_EQ(Access::step3(munkres), Next::done);
  EXPECT_EQ(cost(), (Rows{{1, 0, 1}, {0, 0, 4}, {0, 1, 0}}));
}

TEST(Solve, SmallShapes) {
  struct Case {
    std::string name;
    Costs costs;
    std::vector<int> alignment;
    std::vector<std::vector<double>> modified;
    std::string progress;
  };
  const std::vector<Case> cases = {
      {"1x1 positive: no progress line", {{7}}, {0}, {{0}}, ""},
      // Rows only are reduced when there are fewer rows than columns, so the
      // single row gets its cheapest column.
      {"one wide row", {{5, 1, 3}}, {1}, {{4, 0, 2}}, ""},
      {"negative row reduced by its true minimum", {{0, -3, 2}, {1, 1, 1}}, {1, 0},
       {{3, 0, 5}, {0, 0, 0}}, ""},
      {"two rows wanting one column: the earlier row wins it first", {{1, 5}, {1, 9}},
       {1, 0}, {{0, 0}, {0, 4}}, "progress = 0%\nprogress = 100%\n"},
      {"equal least cells: the first in row-major order is primed", {{1, 2, 2}, {1, 2, 2}, {1, 2, 2}},
       {0, 1, 2}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Solved s = solve_with_munkres(to_matrix(c.costs));
    EXPECT_EQ(s.alignment, c.alignment);
    EXPECT_EQ(rows_of(s.modified), c.modified);
    EXPECT_EQ(s.progress, c.progress);
  }
}

TEST(Solve, ProgressClimbsInEqualSteps) {
  // Four rows sharing one cheap column: one star after step 1-2, three phases.
  Solved s = solve_with_munkres(to_matrix({{0, 5, 5, 5}, {0, 6, 7, 8}, {0, 9, 6, 7}, {0, 8, 9, 6}}));
  EXPECT_EQ(s.progress,
            "progress = 0%\nprogress = 33.3333%\nprogress = 66.6667%\nprogress = 100%\n");
}

// Generated problems of every kind the users bring.
std::vector<coopt::CostKind> families() {
  return coopt::cost_kinds({"integers with many ties", "integers 0-99", "negative integers", "a million and more",
                            "up to a billion", "tenths 0-2.9"});
}

// Whether modified certifies alignment for the costs (integers / scale):
// costs - modified = u_i + v_j in every cell, compared in the scaled
// integers, with v_j = 0 on every column no row holds and v_j <= 0 on the
// others when there are more columns than rows; no negative entry, and 0 on
// every aligned cell. Any matrix passing this proves the alignment optimal.
testing::AssertionResult certifies(const Costs& costs, int scale,
                                   const std::vector<int>& alignment,
                                   const Matrix<double>& modified) {
  const int rows = static_cast<int>(costs.size());
  const int columns = static_cast<int>(costs[0].size());
  std::vector<std::vector<std::int64_t>> d(rows, std::vector<std::int64_t>(columns));
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      const double value = modified.m_matrix[i][j];
      if (value < 0.0) return testing::AssertionFailure() << "negative at " << i << "," << j;
      const double scaled = value * scale;
      const std::int64_t whole = std::llround(scaled);
      // One-decimal costs leave rounding noise far below the scale's step.
      if (std::fabs(scaled - static_cast<double>(whole)) > 1e-6)
        return testing::AssertionFailure() << value << " at " << i << "," << j << " is off the grid";
      d[i][j] = costs[i][j] - whole;
    }
    if (modified.m_matrix[i][alignment[i]] != 0.0)
      return testing::AssertionFailure() << "aligned cell of row " << i << " is not 0";
  }
  std::vector<bool> held(columns, false);
  for (int c : alignment) held[c] = true;
  int reference = 0;  // the column whose v is 0
  while (reference < columns && held[reference]) reference++;
  if (reference == columns) reference = 0;  // square: any column will do
  std::vector<std::int64_t> u(rows), v(columns);
  for (int i = 0; i < rows; i++) u[i] = d[i][reference];
  for (int j = 0; j < columns; j++) v[j] = d[0][j] - u[0];
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++)
      if (d[i][j] != u[i] + v[j])
        return testing::AssertionFailure() << "original - modified is not u_i + v_j at " << i << "," << j;
  if (rows < columns) {
    for (int j = 0; j < columns; j++) {
      if (!held[j] && v[j] != 0)
        return testing::AssertionFailure() << "unheld column " << j << " has v = " << v[j];
      if (v[j] > 0) return testing::AssertionFailure() << "column " << j << " has v = " << v[j] << " > 0";
    }
  }
  return testing::AssertionSuccess();
}

TEST(Solve, AlignmentIsCheapestAndModifiedMatrixProvesIt) {
  std::mt19937_64 random(12);
  for (const auto& family : families()) {
    for (int trial = 0; trial < 300; trial++) {
      const int rows = 1 + static_cast<int>(random() % 5);
      const int columns = rows + static_cast<int>(random() % 3);
      const Costs costs = coopt::draw_units(family, rows, columns, random);
      Solved s = solve_with_munkres(coopt::costs_of(family, costs));
      const BruteForce truth = enumerate_assignments(costs);
      ASSERT_EQ(exact_cost(costs, s.alignment), truth.optimum)
          << family.name << " trial " << trial;
      std::set<int> distinct(s.alignment.begin(), s.alignment.end());
      ASSERT_EQ(static_cast<int>(distinct.size()), rows);
      ASSERT_TRUE(certifies(costs, static_cast<int>(family.scale), s.alignment, s.modified))
          << family.name << " trial " << trial << " " << rows << "x" << columns;
    }
  }
}

TEST(Solve, CertificateCheckRefusesMatricesThatProveNothing) {
  // The check itself: an all-zero matrix, or one shifted on a single cell,
  // is no certificate for these costs.
  const Costs costs = {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}};
  const std::vector<int> alignment = {1, 0, 2};
  Solved s = solve_with_munkres(to_matrix(costs));
  ASSERT_TRUE(certifies(costs, 1, s.alignment, s.modified));
  EXPECT_FALSE(certifies(costs, 1, alignment, to_matrix({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})));
  EXPECT_FALSE(certifies(costs, 1, alignment, to_matrix({{1, 0, 1}, {0, 0, 4}, {0, 2, 0}})));
  // Wide: a positive v on a held column is no proof (row 0 -> column 2
  // would be cheaper than what the duals claim).
  EXPECT_FALSE(certifies({{5, 1, 3}}, 1, {1}, to_matrix({{5, 0, 3}})));
}

TEST(Vornish, WorkedThreeByThree) {
  Matrix<double> original = to_matrix({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}});
  Solved s = solve_with_munkres(original);
  Enumerated e = enumerate(s, original, 0, 2);
  EXPECT_EQ(e.pairs, (std::vector<std::set<int>>{{1}, {0}, {2}}));
  EXPECT_EQ(e.progress, "progress = 33.3333%\nprogress = 66.6667%\nprogress = 100%\n");
}

TEST(Vornish, RangeEdges) {
  Matrix<double> original = to_matrix({{1, 1, 2}, {1, 1, 2}, {2, 2, 0}});
  Solved s = solve_with_munkres(original);
  Enumerated empty = enumerate(s, original, 2, 1);
  EXPECT_TRUE(empty.pairs.empty());
  EXPECT_EQ(empty.progress, "");
  Enumerated one = enumerate(s, original, 1, 1);
  EXPECT_EQ(one.pairs, (std::vector<std::set<int>>{{0, 1}}));
  EXPECT_EQ(one.progress, "progress = 100%\n");
}

TEST(Vornish, LeavesItsInputsUnchanged) {
  Matrix<double> original = to_matrix({{1, 1, 2, 0}, {1, 1, 2, 3}, {2, 2, 0, 0}});
  Solved s = solve_with_munkres(original);
  const auto original_before = rows_of(original);
  const auto modified_before = rows_of(s.modified);
  const auto alignment_before = s.alignment;
  enumerate(s, original, 0, 2);
  EXPECT_EQ(rows_of(original), original_before);
  EXPECT_EQ(rows_of(s.modified), modified_before);
  EXPECT_EQ(s.alignment, alignment_before);
}

TEST(Vornish, DecimalSumsAreExactNotRowOrderDoubles) {
  // Both assignments cost 0.3 exactly, though 0.1 + 0.2 != 0.3 + 0.0 in
  // doubles: both columns for both rows.
  Matrix<double> original;
  original.resize(2, 2);
  original(0, 0) = 0.1;
  original(0, 1) = 0.3;
  original(1, 0) = 0.0;
  original(1, 1) = 0.2;
  Solved s = solve_with_munkres(original);
  EXPECT_EQ(enumerate(s, original, 0, 1).pairs, (std::vector<std::set<int>>{{0, 1}, {0, 1}}));
}

TEST(Vornish, WideRowsReachColumnsThatNoRowHeld) {
  // Row 0 holds column 1; moving it to column 0 or 2 frees column 1 for row
  // 1 at no extra cost, but only through a column that no row held. The
  // modified matrix alone cannot price that move: every row can take every
  // column here.
  const Costs costs = {{2, 0, 2}, {2, 0, 2}};
  Matrix<double> original = to_matrix(costs);
  Solved s = solve_with_munkres(original);
  Enumerated e = enumerate(s, original, 0, 1);
  EXPECT_EQ(e.pairs, (std::vector<std::set<int>>{{0, 1, 2}, {0, 1, 2}}));
}

TEST(Vornish, ListsExactlyTheOptimalColumns) {
  std::mt19937_64 random(99);
  for (const auto& family : families()) {
    for (int trial = 0; trial < 300; trial++) {
      const int rows = 1 + static_cast<int>(random() % 5);
      const int columns = rows + static_cast<int>(random() % 3);
      const Costs costs = coopt::draw_units(family, rows, columns, random);
      Matrix<double> original = coopt::costs_of(family, costs);
      Solved s = solve_with_munkres(original);
      Enumerated e = enumerate(s, original, 0, rows - 1);
      ASSERT_EQ(e.pairs, enumerate_assignments(costs).optimal_columns)
          << family.name << " trial " << trial << " " << rows << "x" << columns;
    }
  }
}

TEST(Vornish, DisjointRangesAgreeWithOneRun) {
  std::mt19937_64 random(5);
  for (int trial = 0; trial < 200; trial++) {
    const int rows = 2 + static_cast<int>(random() % 5);
    const int columns = rows + static_cast<int>(random() % 3);
    const Costs costs = coopt::draw_units(families()[0], rows, columns, random);
    Matrix<double> original = to_matrix(costs);
    Solved s = solve_with_munkres(original);
    const auto whole = enumerate(s, original, 0, rows - 1).pairs;
    const int cut = 1 + static_cast<int>(random() % (rows - 1));
    auto pieces = enumerate(s, original, 0, cut - 1).pairs;
    const auto rest = enumerate(s, original, cut, rows - 1).pairs;
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    ASSERT_EQ(pieces, whole) << "trial " << trial;
  }
}

// Costs past the Munkres integer route, whose sums are still exact in
// doubles: the kinds' values of the exact units of the brute force.
std::vector<coopt::CostKind> exact_families() {
  return coopt::cost_kinds({"halves 0-4.5", "quarters -1..2", "sixteenths 0-2.5", "2^52 and steps of 2^40",
                            "2^70 and steps of 2^20"});
}

TEST(Vornish, ListsExactlyTheOptimalColumnsPastTheIntegerRoute) {
  // Square and wide shapes, whole and partial row ranges.
  std::mt19937_64 random(2024);
  for (const auto& family : exact_families()) {
    for (int trial = 0; trial < 150; trial++) {
      const int rows = 1 + static_cast<int>(random() % 5);
      const int columns = rows + static_cast<int>(trial % 2 ? 1 + random() % 3 : 0);
      Costs k = coopt::draw_units(family, rows, columns, random);
      k[random() % rows][random() % columns] = 1;
      Matrix<double> original = coopt::costs_of(family, k);
      Solved s = solve_with_munkres(original);
      const std::string what = family.name + " trial " + std::to_string(trial) + " " +
                               std::to_string(rows) + "x" + std::to_string(columns);
      const BruteForce truth = enumerate_assignments(k);
      ASSERT_EQ(enumerate(s, original, 0, rows - 1).pairs, truth.optimal_columns) << what;
      const int start = static_cast<int>(random() % rows);
      const int end = start + static_cast<int>(random() % (rows - start));
      const std::vector<std::set<int>> part(truth.optimal_columns.begin() + start,
                                            truth.optimal_columns.begin() + end + 1);
      ASSERT_EQ(enumerate(s, original, start, end).pairs, part)
          << what << " rows " << start << ".." << end;
    }
  }
}

}  // namespace
