// The solver and the enumeration: worked examples, then optimality and
// completeness against enumeration of every assignment on generated problems.
#include "munkres.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/brute_force.h"

namespace {

using namespace coopt;

using Costs = std::vector<std::vector<std::int64_t>>;

// What one solve leaves behind: the alignment, the reduced matrix and the progress text. enumerate
// takes the first two as its starting point.
struct Solved {
  std::vector<int> alignment;
  Matrix<double> modified;
  std::string progress;
};

// The matrix is taken by value because Munkres::solve reduces its argument in place. The caller's
// costs stay as they were and can be passed to enumerate as the original.
Solved solve(Matrix<double> matrix) {
  std::ostringstream progress;
  Munkres munkres(&progress);
  Solved s;
  munkres.solve(s.alignment, matrix);
  s.modified = matrix;
  s.progress = progress.str();
  return s;
}

// Nested vectors can be compared with EXPECT_EQ against a literal.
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

// A new Munkres object is used, so the enumeration depends on the arguments alone and not on state
// left by the solve. Both start_row and end_row are part of the range.
Enumerated enumerate(Solved& s, Matrix<double>& original, int start_row, int end_row) {
  Munkres munkres;
  std::ostringstream progress;
  Enumerated e;
  munkres.vornish(e.pairs, s.alignment, s.modified, original, start_row, end_row, progress);
  e.progress = progress.str();
  return e;
}

TEST(Solve, WorkedThreeByThree) {
  Matrix<double> m = to_matrix({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}});
  std::ostringstream progress;
  Munkres munkres(&progress);
  // The vector is also longer than the three rows, so the solve has to set its size as well as its
  // values.
  std::vector<int> alignment = {7, 7, 7, 7, 7};  // earlier entries are overwritten
  munkres.solve(alignment, m);
  EXPECT_EQ(alignment, (std::vector<int>{1, 0, 2}));
  // The original minus this matrix is a row amount plus a column amount in each cell: rows 1, 0, 1
  // and columns 2, 0, 1. Cell (0, 0) is 4 - 1 - 2 = 1. The amounts add up to 5, the cost 1 + 2 + 2
  // of the alignment.
  EXPECT_EQ(rows_of(m), (std::vector<std::vector<double>>{{1, 0, 1}, {0, 0, 4}, {0, 1, 0}}));
  EXPECT_EQ(progress.str(), "progress = 0%\nprogress = 100%\n");
  // The diagnostic counts the zeros of the reduced matrix the solve gave.
  testing::internal::CaptureStdout();
  munkres.countzeros("end");
  // Row 0 has one zero and the other two rows have two each.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "zero-count at end = 5\n");
}

TEST(Solve, SmallShapes) {
  struct Case {
    std::string name;
    Costs costs;
    std::vector<int> alignment;
    std::vector<std::vector<double>> modified;
    std::string progress;
  };
  // For {1, 5}, {1, 9}, taking 1 from each row leaves {0, 4}, {0, 8}, and taking the column minima
  // 0 and 4 leaves {0, 0}, {0, 4}. Row 0 takes column 0 first, but that is the one zero row 1 has,
  // so row 0 moves to column 1. An empty progress text means that the first pass already gave each
  // row a column.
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
    Solved s = solve(to_matrix(c.costs));
    EXPECT_EQ(s.alignment, c.alignment);
    EXPECT_EQ(rows_of(s.modified), c.modified);
    EXPECT_EQ(s.progress, c.progress);
  }
}

TEST(Solve, ProgressClimbsInEqualSteps) {
  // Four rows sharing one cheap column: one star after step 1-2, three phases.
  Solved s = solve(to_matrix({{0, 5, 5, 5}, {0, 6, 7, 8}, {0, 9, 6, 7}, {0, 8, 9, 6}}));
  // Taking 5 from each of the last three columns turns row 0 into zeros, and it takes column 0.
  // The other rows have their single zero in that same column and get nothing at first. Three rows
  // are left, so each phase adds a third.
  EXPECT_EQ(s.progress,
            "progress = 0%\nprogress = 33.3333%\nprogress = 66.6667%\nprogress = 100%\n");
}

// Generated problems of every kind the users bring.
struct Family {
  std::string name;
  int scale;  // costs are integers / scale
  // Draws the integer numerator of one cost; the solver sees it divided by scale, while the brute
  // force works on the integer.
  std::function<std::int64_t(std::mt19937&)> cost;
};

// The order matters: DisjointRangesAgreeWithOneRun takes the first entry for its many ties. The
// casts come before the subtraction so that negative values are formed in signed arithmetic.
std::vector<Family> families() {
  return {
      {"integers with many ties", 1, [](std::mt19937& r) { return std::int64_t(r() % 4); }},
      {"integers 0-99", 1, [](std::mt19937& r) { return std::int64_t(r() % 100); }},
      {"negative integers", 1, [](std::mt19937& r) { return std::int64_t(r() % 11) - 5; }},
      {"a million and more", 1,
       [](std::mt19937& r) { return std::int64_t(1000000 + (r() % 5) * 250000); }},
      {"up to a billion", 1,
       [](std::mt19937& r) { return std::int64_t(r() % 3) * 1000000000 + std::int64_t(r() % 3); }},
      {"one decimal", 10, [](std::mt19937& r) { return std::int64_t(r() % 30); }},
  };
}

// One draw per cell in row-major order from a generator with a fixed seed, so a trial number in a
// failure message leads back to the same matrix on each run. Changing the number of draws changes
// the later trials.
Costs generate(std::mt19937& random, const Family& family, int rows, int columns) {
  Costs costs(rows, std::vector<std::int64_t>(columns));
  for (auto& row : costs)
    for (auto& value : row) value = family.cost(random);
  return costs;
}

TEST(Solve, AlignmentIsCheapestAndModifiedMatrixProvesIt) {
  std::mt19937 random(12);
  for (const auto& family : families()) {
    for (int trial = 0; trial < 300; trial++) {
      const int rows = 1 + static_cast<int>(random() % 5);
      const int columns = rows + static_cast<int>(random() % 3);
      const Costs costs = generate(random, family, rows, columns);
      Solved s = solve(to_matrix(costs, family.scale));
      const BruteForce truth = enumerate_assignments(costs);
      // Costs are compared rather than alignments, since with ties several alignments are
      // cheapest. Both sides are sums of integers, so rounding in the scaled costs cannot blur the
      // comparison.
      ASSERT_EQ(exact_cost(costs, s.alignment), truth.optimum)
          << family.name << " trial " << trial;
      // A set drops repeats, so a size equal to the number of rows means that no column was given
      // to two rows.
      std::set<int> distinct(s.alignment.begin(), s.alignment.end());
      ASSERT_EQ(static_cast<int>(distinct.size()), rows);
      for (int i = 0; i < rows; i++) {
        ASSERT_EQ(s.modified(i, s.alignment[i]), 0.0) << family.name << " trial " << trial;
        for (int j = 0; j < columns; j++) ASSERT_GE(s.modified(i, j), 0.0);
      }
    }
  }
}

TEST(Vornish, WorkedThreeByThree) {
  Matrix<double> original = to_matrix({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}});
  Solved s = solve(original);
  Enumerated e = enumerate(s, original, 0, 2);
  // The cheapest total, 5, is reached by one assignment, and the next ones cost 6, so each row has
  // a single column.
  EXPECT_EQ(e.pairs, (std::vector<std::set<int>>{{1}, {0}, {2}}));
  EXPECT_EQ(e.progress, "progress = 33.3333%\nprogress = 66.6667%\nprogress = 100%\n");
}

TEST(Vornish, RangeEdges) {
  Matrix<double> original = to_matrix({{1, 1, 2}, {1, 1, 2}, {2, 2, 0}});
  Solved s = solve(original);
  // A start above the end is an empty range: no sets and no progress lines.
  Enumerated empty = enumerate(s, original, 2, 1);
  EXPECT_TRUE(empty.pairs.empty());
  EXPECT_EQ(empty.progress, "");
  Enumerated one = enumerate(s, original, 1, 1);
  // The result is indexed from the start of the range, so pairs[0] here is row 1 of the matrix.
  // Rows 0 and 1 can swap columns 0 and 1 at the same total of 2.
  EXPECT_EQ(one.pairs, (std::vector<std::set<int>>{{0, 1}}));
  EXPECT_EQ(one.progress, "progress = 100%\n");
}

TEST(Vornish, LeavesItsInputsUnchanged) {
  Matrix<double> original = to_matrix({{1, 1, 2, 0}, {1, 1, 2, 3}, {2, 2, 0, 0}});
  Solved s = solve(original);
  // vornish is handed these objects themselves, not copies made by the helper, so a change left
  // behind by the enumeration would show up here.
  const auto original_before = rows_of(original);
  const auto modified_before = rows_of(s.modified);
  const auto alignment_before = s.alignment;
  enumerate(s, original, 0, 2);
  EXPECT_EQ(rows_of(original), original_before);
  EXPECT_EQ(rows_of(s.modified), modified_before);
  EXPECT_EQ(s.alignment, alignment_before);
}

TEST(Vornish, SumsThatDifferByRoundingCountAsDifferent) {
  // Both assignments cost 0.3 exactly, but 0.1 + 0.2 != 0.3 + 0.0 in
  // doubles: only the columns of the alignment are listed.
  Matrix<double> original;
  original.resize(2, 2);
  original(0, 0) = 0.1;
  original(0, 1) = 0.3;
  original(1, 0) = 0.0;
  original(1, 1) = 0.2;
  Solved s = solve(original);
  Enumerated e = enumerate(s, original, 0, 1);
  ASSERT_EQ(e.pairs.size(), 2u);
  // Which of the two assignments the solver picks is left open; the expected sets are built from
  // its own choice.
  EXPECT_EQ(e.pairs[0], std::set<int>{s.alignment[0]});
  EXPECT_EQ(e.pairs[1], std::set<int>{s.alignment[1]});
}

TEST(Vornish, WideRowsReachColumnsThatNoRowHeld) {
  // Row 0 holds column 1; moving it to column 0 or 2 frees column 1 for row
  // 1 at no extra cost, but only through a column that no row held. The
  // modified matrix alone cannot price that move: every row can take every
  // column here.
  const Costs costs = {{2, 0, 2}, {2, 0, 2}};
  Matrix<double> original = to_matrix(costs);
  Solved s = solve(original);
  Enumerated e = enumerate(s, original, 0, 1);
  // The least total is 2: one row takes column 1 for 0 and the other pays 2 for column 0 or 2.
  // Either row can play either part, so both sets hold the three columns.
  EXPECT_EQ(e.pairs, (std::vector<std::set<int>>{{0, 1, 2}, {0, 1, 2}}));
}

TEST(Vornish, ListsExactlyTheOptimalColumns) {
  std::mt19937 random(99);
  for (const auto& family : families()) {
    if (family.scale != 1) continue;  // exact sums only: rounding may end rows early
    for (int trial = 0; trial < 300; trial++) {
      const int rows = 1 + static_cast<int>(random() % 5);
      const int columns = rows + static_cast<int>(random() % 3);
      const Costs costs = generate(random, family, rows, columns);
      Matrix<double> original = to_matrix(costs);
      Solved s = solve(original);
      Enumerated e = enumerate(s, original, 0, rows - 1);
      ASSERT_EQ(e.pairs, enumerate_assignments(costs).optimal_columns)
          << family.name << " trial " << trial << " " << rows << "x" << columns;
    }
  }
}

TEST(Vornish, DisjointRangesAgreeWithOneRun) {
  std::mt19937 random(5);
  // At least two rows, so that the cut below has a place to fall and random() % (rows - 1) never
  // divides by zero.
  for (int trial = 0; trial < 200; trial++) {
    const int rows = 2 + static_cast<int>(random() % 5);
    const int columns = rows + static_cast<int>(random() % 3);
    const Costs costs = generate(random, families()[0], rows, columns);
    Matrix<double> original = to_matrix(costs);
    Solved s = solve(original);
    const auto whole = enumerate(s, original, 0, rows - 1).pairs;
    // The cut lies between 1 and rows - 1, which leaves at least one row on each side.
    const int cut = 1 + static_cast<int>(random() % (rows - 1));
    auto pieces = enumerate(s, original, 0, cut - 1).pairs;
    const auto rest = enumerate(s, original, cut, rows - 1).pairs;
    // Each piece holds sets for its own rows alone, so joining them in row order must give the
    // result of the single run.
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    ASSERT_EQ(pieces, whole) << "trial " << trial;
  }
}

TEST(Vornish, EveryExcludedColumnStaysExcluded) {
  // Huge costs make the re-solves adjust by far more than the value of an
  // excluded cell; the row must still end, with its optimal columns only.
  const Costs costs = {{0, 0, 3000000}, {0, 3000000, 3000000}, {3000000, 0, 0}};
  Matrix<double> original = to_matrix(costs);
  Solved s = solve(original);
  Enumerated e = enumerate(s, original, 0, 2);
  // Row 1 has its one zero in column 0, which pushes row 0 to column 1 and row 2 to column 2. The
  // total of 0 is reached in no other way, so one column per row is expected.
  EXPECT_EQ(e.pairs, enumerate_assignments(costs).optimal_columns);
}

}  // namespace
