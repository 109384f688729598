// The production solver and enumeration against the literal model of the
// steps: same alignments, reduced matrices equal bit for bit, same pair
// sets, same progress lines, on many generated problems of every kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats.h"
#include "exact_costs.h"
#include "model/literal_munkres.h"
#include "support/cost_kinds.h"
#include "support/same_bits.h"
#include "munkres.h"
#include "support/munkres_test_access.h"

namespace {

using namespace coopt;

// The kinds of small problems, every path of the solve and the enumeration.
std::vector<CostKind> kinds() {
  std::vector<CostKind> kinds;
  for (const char* name : {"integers with many ties", "integers 0-99", "negative integers",
                           "a million and more", "huge integers", "integers near 2^50",
                           "integers of +-2^50", "signed zeros", "one decimal", "dyadic", "reals",
                           "reals with ties"}) {
    kinds.push_back(cost_kind(name));
  }
  return kinds;
}

// The modified matrix as vornish sees it: written with 11 decimals, read back.
Matrix<double> through_file(Matrix<double>& m) {
  char name[] = "/tmp/differential-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  EXPECT_TRUE(write_paired_cost_matrix(std::string(name), m));
  Matrix<double> back;
  EXPECT_EQ(read_paired_cost_matrix(back, name), ReadStatus::OK);
  unlink(name);
  return back;
}

// The model's sets under the exact rule: the model's enumeration on the
// costs scaled to integers, when every sum of those stays exact in doubles
// (nothing otherwise, nor beyond 80 rows, where the model's re-solves take
// minutes).
std::optional<std::vector<std::set<int>>> model_exact_pairs(const Matrix<double>& original) {
  if (original.m_rows > 80) return std::nullopt;
  const std::optional<ScaledCosts> scaled = scale_to_integers(original);
  if (!scaled || scaled->width != Width::int64) return std::nullopt;
  const int rows = original.m_rows;
  Matrix<double> integers;
  integers.resize(rows, original.m_columns);
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < original.m_columns; j++) {
      const std::int64_t value = scaled->values64[static_cast<std::size_t>(i) * original.m_columns + j];
      if (value > (std::int64_t(1) << 49) / rows || value < -(std::int64_t(1) << 49) / rows)
        return std::nullopt;
      integers(i, j) = static_cast<double>(value);
    }
  }
  Matrix<double> reduced(integers);
  std::vector<int> alignment;
  LiteralMunkres solver;
  solver.solve(alignment, reduced);
  std::vector<std::set<int>> pairs;
  std::ostringstream lines;
  LiteralMunkres enumerator;
  enumerator.vornish(pairs, alignment, reduced, integers, 0, rows - 1, lines);
  return pairs;
}

void compare_on(Matrix<double>& original, const std::string& what) {
  SCOPED_TRACE(what);
  Matrix<double> model_modified(original);
  Matrix<double> production_modified(original);
  std::ostringstream model_progress, production_progress;
  std::vector<int> model_alignment, production_alignment;
  LiteralMunkres model(&model_progress);
  model.solve(model_alignment, model_modified);
  Munkres production(&production_progress);
  production.solve(production_alignment, production_modified);
  ASSERT_EQ(production_alignment, model_alignment);
  ASSERT_TRUE(same_bits(production_modified, model_modified));
  ASSERT_EQ(production_progress.str(), model_progress.str());

  // The programs' sets follow the exact rule: the model's enumeration by
  // repairs, run on the costs scaled to integers whose every sum is exact
  // in doubles, gives them, in memory and through the file.
  const std::optional<std::vector<std::set<int>>> exact_model = model_exact_pairs(original);
  if (!exact_model) return;
  const int rows = original.m_rows;
  std::string model_lines;
  for (int k = 1; k <= rows; k++) {
    std::ostringstream line;
    line << "progress = " << static_cast<double>(k) * 100.0 / rows << "%\n";
    model_lines += line.str();
  }
  for (bool via_file : {false, true}) {
    Matrix<double> modified = via_file ? through_file(model_modified) : model_modified;
    std::ostringstream exact_lines;
    const auto exact = optimal_pairs(original, model_alignment, modified, 0, rows - 1, &exact_lines);
    ASSERT_EQ(exact, *exact_model) << (via_file ? "through the file" : "in memory");
    ASSERT_EQ(exact_lines.str(), model_lines);
  }
}

TEST(Differential, ThousandsOfSmallProblems) {
  std::mt19937_64 random(20261215);
  for (const auto& kind : kinds()) {
    for (int trial = 0; trial < 400; trial++) {
      const int rows = 1 + static_cast<int>(random() % 7);
      const int columns = rows + static_cast<int>(random() % 3 == 0 ? random() % 4 : 0);
      Matrix<double> original = generate(kind, rows, columns, random);
      compare_on(original, kind.name + " trial " + std::to_string(trial) + " " +
                               std::to_string(rows) + "x" + std::to_string(columns));
      if (HasFatalFailure()) return;
    }
  }
}

// The integer solve keeps adjustments as offsets while their sum stays
// within 2^50 and hands the exact current values to the cell-by-cell steps
// the moment an adjustment would take it past. These two 4 x 4 matrices
// differ in one cell: both adjust by 3 (one row covered), then by 2^50 - 3
// or 2^50 - 2 (two rows covered), so their sums are exactly 2^50 and
// 2^50 + 1. The hand-over carries offsets of both rows and columns.
TEST(Differential, IntegerSolveHandsOverJustPastTwoToTheFifty) {
  using Access = MunkresTestAccess;
  const double t = 1125899906842624.0;  // 2^50
  struct Case {
    std::string name;
    double cell_1_0;
    Access::IntegerOutcome route;
  };
  const std::vector<Case> cases = {
      {"adjustments summing to 2^50", t - 2, Access::IntegerOutcome::solved},
      {"adjustments summing to 2^50 + 1", t - 1, Access::IntegerOutcome::continue_at_step4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix<double> original;
    original.resize(4, 4);
    const double rows[4][4] = {{1, t - 1, t, -t},
                               {c.cell_1_0, -t, 2, 0},
                               {t, 2, 2, t - 1},
                               {t - 1, -t, t - 1, 1}};
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) original(i, j) = rows[i][j];

    Munkres route;
    Access::load(route, original);
    ASSERT_EQ(Access::solve_integer(route), c.route);
    if (c.route == Access::IntegerOutcome::continue_at_step4) {
      // What was handed over finishes like the literal steps.
      ASSERT_EQ(Access::run_steps(route, Access::Next::step4), Access::Next::done);
      Matrix<double> model_modified(original);
      std::vector<int> model_alignment;
      LiteralMunkres model;
      model.solve(model_alignment, model_modified);
      EXPECT_EQ(Access::star_in_row(route), model_alignment);
      EXPECT_TRUE(same_bits(Access::cost(route), model_modified));
    }
    compare_on(original, c.name);
  }
}

TEST(Differential, AFewLargerProblems) {
  std::mt19937_64 random(77);
#ifdef COOPT_SANITIZED_BUILD
  // The model's re-solves on 200 rows take most of the sanitizer run; the
  // release build covers them.
  const std::vector<std::pair<int, int>> shapes = {{50, 50}, {60, 75}, {120, 120}};
#else
  const std::vector<std::pair<int, int>> shapes = {{50, 50}, {60, 75}, {120, 120}, {200, 210}};
#endif
  for (const auto& kind : kinds()) {
    for (const auto& [rows, columns] : shapes) {
      Matrix<double> original = generate(kind, rows, columns, random);
      compare_on(original, kind.name + " " + std::to_string(rows) + "x" + std::to_string(columns));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
