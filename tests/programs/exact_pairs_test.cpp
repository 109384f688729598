// vornish's sets are exact: every column a row receives in some assignment
// whose total cost equals the least total cost exactly, the costs being the
// numbers written in the file (decimal text as decimals, longer values at
// their double's exact value), whatever the summation order and whatever
// the 11-decimal rounding of the modified file.
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coopt.h"
#include "exact_assignment.h"
#include "support/brute_force.h"
#include "support/temp_dir.h"

namespace {

using namespace coopt;
using Costs = std::vector<std::vector<std::int64_t>>;

const std::string TALQUIN = TALQUIN_PATH;
const std::string VORNISH = VORNISH_PATH;

// talquin, then vornish over every row, on the text; the pairs file.
std::string pairs_file_of(const std::string& text, int rows) {
  TempDir dir;
  dir.write("o", text);
  const RunResult t = dir.run(TALQUIN, {"a", "m", "o"});
  EXPECT_EQ(t.status, 0) << t;
  const std::string last = std::to_string(rows - 1);
  const RunResult v = dir.run(VORNISH, {"p", "a", "m", "o", "0", last});
  EXPECT_EQ(v.status, 0) << v;
  return dir.read("p_0_" + last).value_or("<none>");
}

TEST(ExactPairs, CasesTheRoundedRuleGotWrong) {
  struct Case {
    std::string name;
    std::string text;
    std::string pairs;
  };
  const std::vector<Case> cases = {
      {"reduced costs below the file's 11 decimals", "1 3\n1 1.000000000001 1\n",
       "0 0\n0 2 \n"},
      {"tiny costs", "1 3\n1e-12 2e-12 1e-12\n", "0 0\n0 2 \n"},
      {"integers scaled by 2^-38", "1 3\n3.637978807091713e-12 7.275957614183426e-12 "
                                   "3.637978807091713e-12\n",
       "0 0\n0 2 \n"},
      {"decimal ties whose double sums differ in the last bit",
       "3 3\n0.3 0.2 0.05\n0.1 0.3 1.1\n0.1 0.3 0.2\n", "0 2\n2 \n0 1 \n0 1 \n"},
      {"0.1 + 0.2 is 0.3 + 0.0", "2 2\n0.1 0.3\n0.0 0.2\n", "0 1\n0 1 \n0 1 \n"},
      {"wide decimal ties", "2 4\n0.1 0.3 0.7 0.4\n0.1 0.3 0.9 0.4\n", "0 1\n0 1 \n0 1 \n"},
      // No integer scale holds 1e-300 beside 1e300: the repairs enumerate.
      {"costs beyond every integer scale", "2 3\n1e-300 1e300 1e-300\n1e300 1e-300 1e300\n",
       "0 1\n0 2 \n1 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = std::stoi(c.text);
    EXPECT_EQ(pairs_file_of(c.text, rows), c.pairs);
  }
}

// Generated problems with exact costs k / scale, against brute force.
std::vector<ScaledKind> kinds() {
  return {
      {"one decimal", 10, [](std::mt19937_64& r) { return std::int64_t(r() % 30); }},
      {"two decimals", 100, [](std::mt19937_64& r) { return std::int64_t(r() % 120); }},
      {"decimal ties", 100,
       [](std::mt19937_64& r) { return std::int64_t(r() % 4) * 10 + std::int64_t(r() % 2) * 30; }},
      {"negative decimals", 100, [](std::mt19937_64& r) { return std::int64_t(r() % 41) - 20; }},
      {"multiples of 2^-38", 274877906944.0, [](std::mt19937_64& r) { return std::int64_t(r() % 5); }},
      {"multiples of 1e-12", 1e12, [](std::mt19937_64& r) { return std::int64_t(r() % 4); }},
      {"large with small steps", 1000,
       [](std::mt19937_64& r) { return std::int64_t(1000000000000) + std::int64_t(r() % 3); }},
  };
}

TEST(ExactPairs, EveryOptimalColumnOfGeneratedProblems) {
  std::mt19937_64 random(1215);
  for (const auto& kind : kinds()) {
    for (int trial = 0; trial < 150; trial++) {
      const Costs costs = random_problem(random, kind, 5);
      const int rows = static_cast<int>(costs.size());
      const int columns = static_cast<int>(costs[0].size());
      const Matrix<double> original = to_matrix(costs, kind.scale);
      const Solution solved = solve(original);
      const auto truth = enumerate_assignments(costs).optimal_columns;
      const std::string where = kind.name + " trial " + std::to_string(trial) + " " +
                                std::to_string(rows) + "x" + std::to_string(columns);
      ASSERT_EQ(optimal_pairs(original, solved.alignment, solved.reduced, 0, rows - 1), truth)
          << where;
      // Through the file, whose 11 decimals round the reduced costs.
      TempDir dir;
      ASSERT_TRUE(write_paired_cost_matrix(dir.file("m"), solved.reduced));
      Matrix<double> modified;
      ASSERT_EQ(read_paired_cost_matrix(modified, dir.file("m")), ReadStatus::OK);
      ASSERT_EQ(optimal_pairs(original, solved.alignment, modified, 0, rows - 1), truth)
          << where << " through the file";
      // Any sub-range gives the same sets as the whole.
      const int first = static_cast<int>(random() % rows);
      const int last = first + static_cast<int>(random() % (rows - first));
      const auto part = optimal_pairs(original, solved.alignment, modified, first, last);
      ASSERT_EQ(part, std::vector<std::set<int>>(truth.begin() + first, truth.begin() + last + 1))
          << where << " rows " << first << "-" << last;
    }
  }
}

TEST(ExactPairs, TalquinOutputsPassVornishChecksAtEveryMagnitude) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (double scale : {1e-300, 1e-200, 1e-12, 1e-3, 1.0, 1e6, 1e15, 1e100, 1e300}) {
    for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{12, 12}, {6, 20}, {40, 40}}) {
      std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
      char number[40];
      for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
          std::snprintf(number, sizeof number, "%.17g ", unit(random) * scale);
          text += number;
        }
        text += "\n";
      }
      SCOPED_TRACE("scale " + std::to_string(scale) + " " + std::to_string(rows) + "x" +
                   std::to_string(columns));
      TempDir dir;
      dir.write("o", text);
      ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
      const RunResult v = dir.run(VORNISH, {"p", "a", "m", "o", "0", std::to_string(rows - 1)});
      EXPECT_EQ(v.status, 0) << v;
    }
  }
}

TEST(ExactPairs, InputsOfAnotherProblemAreRefused) {
  TempDir dir;
  dir.write("o", "5 5\n2 5 5 2 3\n5 4 5 1 5\n1 4 3 5 2\n2 4 5 5 4\n4 2 2 2 5\n");
  dir.write("other", "5 5\n9 1 4 4 7\n3 8 2 6 1\n5 5 1 9 3\n7 2 8 1 6\n2 6 3 4 9\n");
  ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "other"}).status, 0);
  const RunResult v = dir.run(VORNISH, {"p", "a", "m", "o", "0", "4"});
  EXPECT_EQ(v.status, 1) << v;
  EXPECT_NE(v.err.find("cannot belong"), std::string::npos) << v;
  EXPECT_FALSE(dir.exists("p_0_4"));
}

TEST(ExactPairs, ExcessCostOfAnAlignmentIsExact) {
  // Costs 0.1 0.2 / 0.2 0.3 decimal: both alignments cost 0.4 exactly, so
  // neither costs more; with 0.30000000000000004 for the last cost the
  // anti-diagonal is cheaper by exactly 4e-17, a difference no double sum
  // in row order shows reliably.
  Matrix<double> m;
  m.resize(2, 2);
  m(0, 0) = 0.1;
  m(0, 1) = 0.2;
  m(1, 0) = 0.2;
  m(1, 1) = 0.3;
  std::optional<ExactAssignment> tied = ExactAssignment::scale(m);
  ASSERT_TRUE(tied.has_value());
  tied->solve();
  EXPECT_EQ(tied->excess_cost({0, 1}), 0.0L);
  EXPECT_EQ(tied->excess_cost({1, 0}), 0.0L);
  m(1, 1) = 0.30000000000000004;
  std::optional<ExactAssignment> apart = ExactAssignment::scale(m);
  ASSERT_TRUE(apart.has_value());
  apart->solve();
  EXPECT_EQ(apart->alignment(), (std::vector<int>{1, 0}));
  EXPECT_EQ(apart->excess_cost({1, 0}), 0.0L);
  EXPECT_GT(apart->excess_cost({0, 1}), 0.0L);
  EXPECT_LT(apart->excess_cost({0, 1}), 1e-16L);
}

}  // namespace
