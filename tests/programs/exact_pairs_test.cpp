// vornish's sets are exact: every column a row receives in some assignment
// whose total cost equals the least total cost exactly, the costs being the
// numbers written in the file (decimal text as decimals, longer values at
// their double's exact value), whatever the summation order and whatever
// the 11-decimal rounding of the modified file.
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coopt.h"
#include "exact_assignment.h"
#include "solution_check.h"
#include "support/brute_force.h"
#include "support/cost_kinds.h"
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
      {"1e-300 beside 1e300", "2 3\n1e-300 1e300 1e-300\n1e300 1e-300 1e300\n",
       "0 1\n0 2 \n1 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = std::stoi(c.text);
    EXPECT_EQ(pairs_file_of(c.text, rows), c.pairs);
  }
}

// Generated problems with exact costs k / scale, against brute force.
std::vector<CostKind> kinds() {
  return cost_kinds({"tenths 0-2.9", "hundredths 0-1.19", "decimal ties", "hundredths -0.2..0.2",
                     "0-4 times 2^-38", "0-3 times 1e-12", "large with small steps"});
}

TEST(ExactPairs, EveryOptimalColumnOfGeneratedProblems) {
  std::mt19937_64 random(1215);
  for (const auto& kind : kinds()) {
    for (int trial = 0; trial < 150; trial++) {
      const Costs costs = random_problem(random, kind, 5);
      const int rows = static_cast<int>(costs.size());
      const int columns = static_cast<int>(costs[0].size());
      const Matrix<double> original = costs_of(kind, costs);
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
      for (const bool fast : {false, true}) {
        std::vector<std::string> arguments = {"a", "m", "o"};
        if (fast) arguments.insert(arguments.begin(), "--fast");
        ASSERT_EQ(dir.run(TALQUIN, arguments).status, 0);
        const RunResult v = dir.run(VORNISH, {"p", "a", "m", "o", "0", std::to_string(rows - 1)});
        EXPECT_EQ(v.status, 0) << (fast ? "--fast " : "") << v;
      }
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

// Costs whose magnitudes mix, each drawn from a few values so that ties
// form; the exact scale then needs more than 128 bits for most of them.
std::vector<CostKind> mixed_kinds() {
  return cost_kinds({"1e-20 beside 1e20", "17-digit reals beside 1e9 sentinels", "decimals beside 1e6 and 1e9",
                     "1e-300 beside 1e300", "negative, mixed"});
}

// Against brute force over the exact values: the pairs of the library and
// of the programs, and the refusal of the cheapest alignment that costs
// more than the least (unless talquin itself writes it).
TEST(ExactPairs, MixedMagnitudesAgainstBruteForce) {
  std::mt19937_64 random(2212);
  for (const CostKind& kind : mixed_kinds()) {
    for (int trial = 0; trial < 60; trial++) {
      const int rows = 1 + static_cast<int>(random() % 4);
      const int columns = rows + static_cast<int>(random() % 3);
      Matrix<double> original;
      original.resize(rows, columns);
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < columns; j++) original(i, j) = kind.draw(random);
      const std::string where = kind.name + " trial " + std::to_string(trial);
      const std::optional<ScaledCosts> scaled = scale_to_integers(original);
      ASSERT_TRUE(scaled.has_value()) << where;
      const ScaledBruteForce truth = enumerate_scaled(*scaled);
      const Solution solved = solve(original);
      // The exactly optimal columns, and each row's own aligned column (a
      // hair above the least where the solve in doubles rounded).
      const auto with_own = [](std::vector<std::set<int>> sets, const std::vector<int>& alignment) {
        for (std::size_t i = 0; i < sets.size(); i++) sets[i].insert(alignment[i]);
        return sets;
      };
      ASSERT_EQ(optimal_pairs(original, solved.alignment, solved.reduced, 0, rows - 1),
                with_own(truth.optimal_columns, solved.alignment))
          << where;
      if (trial % 6 == 0) {  // the programs, through the files
        TempDir dir;
        ASSERT_TRUE(write_paired_cost_matrix(dir.file("o"), original));
        Matrix<double> read_back;
        ASSERT_EQ(read_paired_cost_matrix(read_back, dir.file("o")), ReadStatus::OK);
        const std::optional<ScaledCosts> read_scaled = scale_to_integers(read_back);
        const auto read_truth = enumerate_scaled(*read_scaled).optimal_columns;
        for (const char* fast : {"", "--fast"}) {
          std::vector<std::string> arguments = {"a", "m", "o"};
          if (*fast) arguments.insert(arguments.begin(), fast);
          ASSERT_EQ(dir.run(TALQUIN, arguments).status, 0) << where;
          std::vector<int> written;
          ASSERT_EQ(read_alignment_vector(written, dir.file("a")), ReadStatus::OK);
          std::string expected = "0 " + std::to_string(rows - 1) + "\n";
          for (const auto& set : with_own(read_truth, written)) {
            for (const int j : set) expected += std::to_string(j) + " ";
            expected += "\n";
          }
          const RunResult v = dir.run(VORNISH, {"p", "a", "m", "o", "0", std::to_string(rows - 1)});
          ASSERT_EQ(v.status, 0) << where << " " << fast << v;
          EXPECT_EQ(dir.read("p_0_" + std::to_string(rows - 1)).value_or(""), expected) << where;
        }
      }
      if (truth.next_best.empty()) continue;
      const Solution fast = solve(original, nullptr, nullptr, Method::FAST);
      if (truth.next_best == solved.alignment || truth.next_best == fast.alignment) continue;
      try {
        optimal_pairs(original, truth.next_best, solved.reduced, 0, rows - 1);
        ADD_FAILURE() << where << ": a costlier alignment was taken";
      } catch (const std::invalid_argument& refused) {
        const std::string message = refused.what();
        EXPECT_TRUE(message == "alignment is not an optimal assignment of cost matrix" ||
                    message.find("reduced cannot belong to alignment") == 0)
            << where << ": " << message;
      }
    }
  }
}

// An alignment worse by less than the modified file's 11 decimals show, or
// by little beside costs near 1e15 that doubles hold exactly, is refused:
// talquin solves these costs exactly and would never write it.
TEST(ExactPairs, NearOptimalAlignmentsAreRefused) {
  struct Case {
    std::string name;
    std::string original;
    std::string alignment;
    std::string modified;
  };
  const std::vector<Case> cases = {
      {"1e-11 worse", "2 2\n0 0.00000000001\n0 0\n", "2\n1\n0\n\n", "2 2\n0 0\n0 0\n"},
      {"8 worse near 1e15", "2 2\n1000000000000000 1000000000000008\n1000000000000000 1000000000000000\n",
       "2\n1\n0\n\n", "2 2\n0 0\n0 0\n"},
      {"rows swapped beside 1e40", "3 3\n0 5 1e40\n5 0 1e40\n1e40 1e40 0\n", "3\n1\n0\n2\n\n",
       "3 3\n0 0 1e40\n0 0 1e40\n1e40 1e40 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.original);
    dir.write("a", c.alignment);
    dir.write("m", c.modified);
    const RunResult v = dir.run(VORNISH, {"p", "a", "m", "o", "0", "1"});
    EXPECT_EQ(v.status, 1) << v;
    EXPECT_EQ(v.err, "a is not an optimal assignment of o\n") << v;
    EXPECT_FALSE(dir.exists("p_0_1"));
  }
  // 1000 x 1000 near 1e15, an alignment 1,000,000 worse than talquin's.
  std::mt19937_64 random(15);
  Matrix<double> near;
  near.resize(300, 300);
  for (int i = 0; i < 300; i++)
    for (int j = 0; j < 300; j++) near(i, j) = 1e15 + static_cast<double>(random() % 1000000000);
  Solution solved = solve(near);
  std::vector<int> worse = solved.alignment;
  std::swap(worse[0], worse[1]);
  ASSERT_GT(std::fabs(near(0, worse[0]) + near(1, worse[1]) - near(0, solved.alignment[0]) -
                      near(1, solved.alignment[1])),
            0.0);
  EXPECT_THROW(optimal_pairs(near, worse, solved.reduced, 0, 0), std::invalid_argument);
}

// Costs beside +-1e300, where the Munkres steps in doubles lose the small ones.
const char* const COSTS_BESIDE_1E300 =
    "6 6\n0 3 1.5 -1e300 999999.5 -4\n-4 0 0 0 0 0\n1 0 1e300 -1e300 1 1\n0 0 0 0 0 0\n"
    "-4 -4 -4 -4 -4 -4\n-4 -4 -4 -4 -4 -4\n";

// Beside +-1e300 the Munkres steps in doubles lose the small costs, and
// talquin's alignment is a hair above the least cost in exact terms. vornish
// accepts it (talquin wrote it), lists the exactly optimal pairs, and keeps
// each row's own aligned column among them.
TEST(ExactPairs, TalquinsRoundedAlignmentKeepsItsColumns) {
  const std::string text = COSTS_BESIDE_1E300;
  TempDir dir;
  dir.write("o", text);
  ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
  const RunResult v = dir.run(VORNISH, {"p", "a", "m", "o", "0", "5"});
  ASSERT_EQ(v.status, 0) << v;
  std::vector<int> alignment;
  ASSERT_EQ(read_alignment_vector(alignment, dir.file("a")), ReadStatus::OK);
  std::vector<std::set<int>> pairs;
  int first = 0;
  int last = 0;
  ASSERT_EQ(read_opt_pairs(pairs, first, last, dir.file("p_0_5")), ReadStatus::OK);
  Matrix<double> original;
  ASSERT_EQ(read_paired_cost_matrix(original, dir.file("o")), ReadStatus::OK);
  const std::optional<ScaledCosts> scaled = scale_to_integers(original);
  const ScaledBruteForce truth = enumerate_scaled(*scaled);
  for (int r = 0; r < 6; r++) {
    std::set<int> want = truth.optimal_columns[r];
    want.insert(alignment[r]);
    EXPECT_EQ(pairs[r], want) << "row " << r;
  }
}

// vornish's check that uses the costs up: talquin's rounded alignment is
// accepted as check_optimal accepts it, whether the costs can be read
// again (the scaled ones go meanwhile and are made again) or not (the
// scaled ones give the doubles), another alignment is refused, and the
// exact solve left behind gives the same pairs.
TEST(ExactPairs, ConsumingCheckAgreesWithTheKeptOne) {
  const std::string text = COSTS_BESIDE_1E300;
  TempDir dir;
  dir.write("o", text);
  ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
  std::vector<int> talquins;
  ASSERT_EQ(read_alignment_vector(talquins, dir.file("a")), ReadStatus::OK);
  Matrix<double> kept;
  ASSERT_EQ(read_paired_cost_matrix(kept, dir.file("o")), ReadStatus::OK);
  std::optional<ExactAssignment> reference;
  ASSERT_EQ(check_optimal(kept, talquins, reference), SolutionStatus::fits);
  ASSERT_FALSE(reference->is_optimal(talquins)) << "the case no longer needs talquin's solves";
  std::vector<int> other = talquins;
  std::swap(other[0], other[2]);
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "read again" : "not read again");
    int reads = 0;
    const auto reread = [&](Matrix<double>& costs) {
      reads++;
      return readable && read_paired_cost_matrix(costs, dir.file("o")) == ReadStatus::OK;
    };
    Matrix<double> costs = kept;
    std::optional<ExactAssignment> exact;
    EXPECT_EQ(check_optimal_consuming(costs, talquins, exact, reread), SolutionStatus::fits);
    EXPECT_EQ(costs.m_matrix, nullptr);
    EXPECT_GE(reads, 1);
    ASSERT_TRUE(exact.has_value());
    std::ostringstream progress;
    EXPECT_EQ(exact->pairs(0, 5, progress), reference->pairs(0, 5, progress));
    costs = kept;
    const SolutionStatus refused = check_optimal_consuming(costs, other, exact, reread);
    Matrix<double> again = kept;
    EXPECT_EQ(refused, check_optimal(again, other, reference));
  }
}


// vornish's plain pairs take talquin's duals as the certificate when they
// prove its alignment exactly, and solve otherwise: every case must end
// with the sets of a solve of its own.
TEST(ExactPairs, AdoptedDualsGiveTheSolvedSets) {
  // Ties everywhere: many optimal alignments and dual solutions.
  const Matrix<double> tied = [] {
    Matrix<double> m;
    m.resize(4, 5);
    const double cells[4][5] = {{1, 0, 2, 1, 0}, {0, 1, 1, 0, 2}, {2, 0, 0, 1, 1}, {1, 1, 0, 0, 3}};
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 5; j++) m(i, j) = cells[i][j];
    }
    return m;
  }();
  std::optional<ExactAssignment> reference = ExactAssignment::scale(tied);
  ASSERT_TRUE(reference.has_value());
  reference->solve();
  std::ostringstream progress;
  const auto truth = reference->pairs(0, 3, progress);
  const auto& solved = reference->solution<std::int64_t>();
  const auto as_doubles = [](const std::vector<std::int64_t>& x, double shift) {
    std::vector<double> d;
    for (const std::int64_t e : x) d.push_back(static_cast<double>(e) + shift);
    return d;
  };
  struct Case {
    std::string name;
    std::vector<int> alignment;
    DualGuess duals;
    double scale;  // every cost times this
    bool adopted;
  };
  const std::vector<double> u = as_doubles(solved.u, 0);
  const std::vector<double> v = as_doubles(solved.v, 0);
  std::vector<double> fractional = v;
  fractional[1] += 0.5;
  std::vector<double> raised = v;
  raised[0] += 1;  // a negative reduced cost in column 0
  std::vector<int> worse = solved.column_of_row;
  std::swap(worse[0], worse[1]);
  const std::vector<Case> cases = {
      {"the solver's own", solved.column_of_row, {u, v}, 1, true},
      {"moved by a common amount", solved.column_of_row, {as_doubles(solved.u, -7), as_doubles(solved.v, 7)}, 1, true},
      {"a fractional dual", solved.column_of_row, {u, fractional}, 1, false},
      {"a dual that leaves a cell negative", solved.column_of_row, {u, raised}, 1, false},
      {"an alignment they do not prove", worse, {u, v}, 1, false},
      {"far beyond the costs", solved.column_of_row, {as_doubles(solved.u, -1e6), as_doubles(solved.v, 1e6)}, 1, false},
      {"costs not at scale 1", solved.column_of_row, {u, v}, 0.5, false},
      {"too few", solved.column_of_row, {{u.begin(), u.end() - 1}, v}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix<double> costs = tied;
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 5; j++) costs(i, j) *= c.scale;
    }
    ExactAssignment exact = ExactAssignment::scale_consuming(costs);
    EXPECT_EQ(exact.adopt_certificate(c.alignment, c.duals.u, c.duals.v), c.adopted);
    if (!c.adopted) exact.solve_scaled();
    EXPECT_EQ(exact.pairs(0, 3, progress), truth);
    if (c.adopted) {
      EXPECT_EQ(exact.alignment(), c.alignment);
    }
  }
}

}  // namespace
