// The library's regrets, pairs within a limit and alternatives against
// brute force over every assignment of small matrices (integers with many
// ties, one-decimal costs, negative costs, wide shapes), exact as fractions:
// costs k / 10 give regrets r / 10, and the library's doubles are the
// nearest doubles of those. Then vornish --within --regrets against the
// library, value for value.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "coopt.h"
#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/small_grids.h"
#include "support/readme_console.h"
#include "support/temp_dir.h"

namespace {

using Grid = std::vector<std::vector<std::int64_t>>;

// Row 0 sets the column count, so the grid needs at least one row. Dividing by 10.0 gives the
// double nearest to k / 10: 37 becomes 3.7.
coopt::Matrix<double> tenths(const Grid& g) {
  coopt::Matrix<double> m;
  m.resize(static_cast<int>(g.size()), static_cast<int>(g[0].size()));
  for (int i = 0; i < m.m_rows; i++)
    for (int j = 0; j < m.m_columns; j++) m(i, j) = static_cast<double>(g[i][j]) / 10.0;
  return m;
}

TEST(Regrets, MatchBruteForceWithinLimitsAndAlternatives) {
  std::mt19937_64 random(1216);
  const auto kinds = coopt::cost_kinds({"tenths 0-0.3", "tenths 0-6", "tenths -3..3"});
  for_each_small_grid(kinds, 120, random, [&](const coopt::CostKind& kind, const Grid& g,
                                                     const std::string& what) {
      const int rows = static_cast<int>(g.size());
      const int columns = static_cast<int>(g[0].size());
      const coopt::Matrix<double> costs = coopt::costs_of(kind, g);
      const coopt::Solution s = coopt::solve(costs);
      const std::vector<Enumerated> all = all_assignments(g);
      const Grid regret = brute_force_regrets(g);
      std::int64_t least = std::numeric_limits<std::int64_t>::max();
      for (const Enumerated& e : all) least = std::min(least, e.cost);

      const coopt::Matrix<double> r = coopt::regrets(costs, s.alignment, s.reduced, 0, rows - 1);
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < columns; j++) ASSERT_EQ(r.m_matrix[i][j], kind.value(regret[i][j])) << what;

      // Within a regret of the matrix, exactly at it and just below.
      const std::int64_t at = regret[random() % rows][random() % columns];
      for (const double within : {kind.value(at), kind.value(at) - 0.5 / kind.scale}) {
        if (within < 0) continue;
        const auto listed = coopt::optimal_pairs(costs, s.alignment, s.reduced, 0, rows - 1, nullptr,
                                                 nullptr, within);
        for (int i = 0; i < rows; i++) {
          std::set<int> want;
          for (int j = 0; j < columns; j++)
            if (kind.value(regret[i][j]) <= within) want.insert(j);
          ASSERT_EQ(listed[i], want) << what << " within " << within;
        }
      }

      // The second best is the cheapest assignment other than the alignment.
      std::int64_t second = std::numeric_limits<std::int64_t>::max();
      for (const Enumerated& e : all)
        if (e.alignment != s.alignment) second = std::min(second, e.cost);
      const coopt::Alternatives alt = coopt::alternatives(costs, s.alignment, s.reduced);
      EXPECT_EQ(alt.alignment, s.alignment) << what;  // exactly optimal: kept
      EXPECT_EQ(alt.least_cost, kind.value(least)) << what;
      EXPECT_EQ(alt.second_best_cost,
                second == std::numeric_limits<std::int64_t>::max() ? double(INFINITY) : kind.value(second))
          << what;
      for (int i = 0; i < rows; i++) {
        std::int64_t tolerance = std::numeric_limits<std::int64_t>::max();
        for (int j = 0; j < columns; j++)
          if (j != s.alignment[i]) tolerance = std::min(tolerance, regret[i][j]);
        EXPECT_EQ(alt.tolerances[i],
                  tolerance == std::numeric_limits<std::int64_t>::max() ? double(INFINITY) : kind.value(tolerance))
            << what << " row " << i;
      }

      // Without the solution: solved once, the same regrets (into a buffer,
      // a range of rows), the same pairs within a limit, and tolerances of
      // the exact solve's own alignment, an optimal one.
      const int first = static_cast<int>(random() % rows);
      std::vector<double> into(static_cast<std::size_t>((rows - first) * columns), -1.0);
      coopt::Matrix<double> used = costs;
      coopt::regrets_into_consuming(used, first, rows - 1, into.data());
      EXPECT_EQ(used.m_rows, 0) << what;  // used up
      for (int i = first; i < rows; i++)
        for (int j = 0; j < columns; j++)
          ASSERT_EQ(into[static_cast<std::size_t>((i - first) * columns + j)], kind.value(regret[i][j])) << what;
      const double within = kind.value(at);
      std::vector<std::vector<int>> visited;
      used = costs;
      coopt::visit_optimal_pairs_consuming(
          used, 0, rows - 1,
          [&](int row, const std::vector<int>& listed) {
            EXPECT_EQ(row, static_cast<int>(visited.size())) << what;
            visited.push_back(listed);
          },
          nullptr, within);
      ASSERT_EQ(static_cast<int>(visited.size()), rows) << what;
      for (int i = 0; i < rows; i++) {
        std::vector<int> want;
        for (int j = 0; j < columns; j++)
          if (kind.value(regret[i][j]) <= within) want.push_back(j);
        EXPECT_EQ(visited[i], want) << what << " within " << within;
      }
      used = costs;
      const coopt::Alternatives own = coopt::alternatives_consuming(used);
      std::int64_t own_cost = 0;
      for (int i = 0; i < rows; i++) own_cost += g[i][own.alignment[i]];
      EXPECT_EQ(own_cost, least) << what;
      EXPECT_EQ(own.least_cost, alt.least_cost) << what;
      for (int i = 0; i < rows; i++) {
        std::int64_t tolerance = std::numeric_limits<std::int64_t>::max();
        for (int j = 0; j < columns; j++)
          if (j != own.alignment[i]) tolerance = std::min(tolerance, regret[i][j]);
        EXPECT_EQ(own.tolerances[i],
                  tolerance == std::numeric_limits<std::int64_t>::max() ? double(INFINITY) : kind.value(tolerance))
            << what << " row " << i;
      }
  });
}

// An alignment a hair above the least cost (1e-20 lost to rounding beside
// 0.1) is accepted; its tolerances would all be 0. Those returned belong
// to the exactly optimal alignment, which comes with them.
// Matrices large enough to share their rows over threads: a buffer filled
// row by row by the threads that find them holds what the per-value
// visitor of regrets() gives, for a range starting inside the matrix.
// Costs up to the 32-bit solver's limit and just past it (solved there
// or in 64 bits without a solution given) too.
TEST(Regrets, ABufferOfRowsHoldsWhatTheVisitorGives) {
  std::mt19937 random(30);
  const int limit = 1 << 25;
  struct Costs {
    int least;
    int range;
  };
  for (const Costs kind : {Costs{0, 100}, Costs{0, 100000}, Costs{limit - 100, 101}, Costs{limit - 50, 100}}) {
    for (const int divisor : {1, 1000}) {
      const int rows = 160, columns = 170;
      const int range = kind.range;
      coopt::Matrix<double> costs;
      costs.resize(rows, columns);
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < columns; j++) costs.m_matrix[i][j] = double(kind.least + random() % range) / divisor;
      const coopt::Solution s = coopt::solve(costs);
      const coopt::Matrix<double> whole = coopt::regrets(costs, s.alignment, s.reduced, 0, rows - 1);
      const int first = 37;
      std::vector<double> into(static_cast<std::size_t>((rows - first) * columns), -1.0);
      coopt::Matrix<double> used = costs;
      coopt::regrets_into_consuming(used, first, rows - 1, into.data());
      for (int i = first; i < rows; i++)
        for (int j = 0; j < columns; j++)
          ASSERT_EQ(into[static_cast<std::size_t>((i - first) * columns + j)], whole.m_matrix[i][j])
              << range << "/" << divisor << " row " << i << " column " << j;
    }
  }
}

TEST(Regrets, AlternativesBelongToAnExactlyOptimalAlignment) {
  coopt::Matrix<double> costs;
  costs.resize(3, 3);
  const double cells[3][3] = {{0.2, 0.1, 0.3}, {0.1, 0.1, 1e-20}, {0.3, 0.1, 0.1}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) costs(i, j) = cells[i][j];
  bool hair_above_seen = false;
  for (const coopt::Method method : {coopt::Method::MUNKRES, coopt::Method::FAST}) {
    const coopt::Solution s = coopt::solve(costs, nullptr, nullptr, method);
    hair_above_seen |= s.alignment != std::vector<int>{1, 0, 2};
    const coopt::Alternatives alt = coopt::alternatives(costs, s.alignment, s.reduced);
    EXPECT_EQ(alt.alignment, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(alt.least_cost, 0.3);
    EXPECT_EQ(alt.second_best_cost, 0.3);  // 0.3 + 1e-20, rounded once
    EXPECT_EQ(alt.tolerances, (std::vector<double>{1e-20, 1e-20, 1e-20}));
  }
  EXPECT_TRUE(hair_above_seen) << "neither solve leaves the alignment a hair above: the case tests nothing";
}

TEST(Regrets, BadLimitsAndRangesAreRefused) {
  const coopt::Matrix<double> costs = tenths({{1, 2}, {3, 5}});
  const coopt::Solution s = coopt::solve(costs);
  // One rule for within everywhere: a number from 0 to 1e300; -0 is 0.
  for (const double within : {-1.0, double(NAN), double(INFINITY), 1e301, -1e-300}) {
    EXPECT_THROW(coopt::optimal_pairs(costs, s.alignment, s.reduced, 0, 1, nullptr, nullptr, within),
                 std::invalid_argument);
    EXPECT_THROW(coopt::best_assignments(costs, 2, within), std::invalid_argument);
  }
  for (const double within : {-0.0, 0.0, 1e300}) {
    EXPECT_NO_THROW(coopt::optimal_pairs(costs, s.alignment, s.reduced, 0, 1, nullptr, nullptr, within));
    EXPECT_NO_THROW(coopt::best_assignments(costs, 2, within));
  }
  EXPECT_THROW(coopt::regrets(costs, s.alignment, s.reduced, 1, 2), std::invalid_argument);
  EXPECT_EQ(coopt::regrets(costs, s.alignment, s.reduced, 1, 0).m_rows, 0);

  // Without a solution, in the same words: the range before any solve (the
  // costs are not used up), a bad within or cost all the same.
  std::string words;
  try {
    coopt::regrets(costs, s.alignment, s.reduced, 1, 2);
  } catch (const std::invalid_argument& e) {
    words = e.what();
  }
  coopt::Matrix<double> kept = costs;
  double cell = 0.0;
  try {
    coopt::regrets_into_consuming(kept, 1, 2, &cell);
    ADD_FAILURE() << "a range past the rows is taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(e.what(), words);
  }
  EXPECT_EQ(kept.m_rows, 2);
  const auto ignore = [](int, const std::vector<int>&) {};
  EXPECT_THROW(coopt::visit_optimal_pairs_consuming(kept, 0, 1, ignore, nullptr, -1.0), std::invalid_argument);
  EXPECT_EQ(kept.m_rows, 2);
  kept(1, 0) = NAN;
  EXPECT_THROW(coopt::alternatives_consuming(kept), std::invalid_argument);
  coopt::regrets_into_consuming(kept = costs, 1, 0, nullptr);  // no rows: nothing written
}

// The digits of a decimal from the first non-zero one to the last.
int significant_digits(std::string text) {
  text = text.substr(0, text.find_first_of("eE"));
  text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  const std::size_t first = text.find_first_not_of("-0");
  return first == std::string::npos ? 0 : static_cast<int>(text.find_last_not_of('0') - first + 1);
}

// Those of the shortest text that reads back as x.
int shortest_digits(double x) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific).ptr;
  return significant_digits(std::string(static_cast<const char*>(text), end));
}

// vornish --within --regrets writes what the library gives: the same
// columns, and each regret as the shortest text of the library's double
// (the exact regret correctly rounded).
TEST(Regrets, VornishFilesMatchTheLibrary) {
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{6, 6}, {4, 9}, {12, 12}}) {
    coopt::Matrix<double> costs;
    costs.resize(rows, columns);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) costs(i, j) = unit(random);
    TempDir dir;
    ASSERT_TRUE(coopt::write_paired_cost_matrix(dir.file("o"), costs));
    coopt::Matrix<double> read_back;
    ASSERT_EQ(coopt::read_paired_cost_matrix(read_back, dir.file("o")), coopt::ReadStatus::OK);
    ASSERT_EQ(dir.run(TALQUIN_PATH, {"a", "m", "o"}).status, 0);
    const std::string last = std::to_string(rows - 1);
    const RunResult v = dir.run(VORNISH_PATH, {"--within", "0.25", "--regrets", "p", "a", "m", "o", "0", last});
    ASSERT_EQ(v.status, 0) << v;
    const coopt::Solution s = coopt::solve(read_back);
    const coopt::Matrix<double> r = coopt::regrets(read_back, s.alignment, s.reduced, 0, rows - 1);
    std::istringstream pairs(dir.read("p_0_" + last).value_or(""));
    std::istringstream regrets(dir.read("p_0_" + last + ".regrets").value_or(""));
    std::string pairs_line, regrets_line;
    std::getline(pairs, pairs_line);
    std::getline(regrets, regrets_line);
    EXPECT_EQ(pairs_line, "0 " + last);
    EXPECT_EQ(regrets_line, "0 " + last);
    for (int i = 0; i < rows; i++) {
      ASSERT_TRUE(std::getline(pairs, pairs_line) && std::getline(regrets, regrets_line));
      std::istringstream columns_in(pairs_line), values_in(regrets_line);
      std::vector<int> listed;
      for (int j; columns_in >> j;) listed.push_back(j);
      std::vector<int> want;
      for (int j = 0; j < columns; j++)
        if (r.m_matrix[i][j] <= 0.25) want.push_back(j);
      EXPECT_EQ(listed, want) << "row " << i;
      for (const int j : listed) {
        std::string text;
        ASSERT_TRUE(values_in >> text);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), r.m_matrix[i][j]) << "row " << i << " column " << j;
        // The shortest such text, without an exponent: as many significant
        // digits as the shortest round trip of the double has.
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        EXPECT_EQ(significant_digits(text), shortest_digits(r.m_matrix[i][j])) << text;
      }
    }
  }
}

// Which number a cost of a file is: written with at most 15 significant
// digits, the decimal (0.1 + 0.3 ties 0.2 + 0.2); with more, the exact value
// of the double it reads as (0.29999999999999999 is the double nearest it,
// 1.1e-17 below 0.3, and so are the 17-digit texts of 0.1 and 0.2). Trailing
// zeros are no significant digits. Regrets are written as the shortest text
// of their correctly rounded double.
TEST(Regrets, ACostOfMoreThan15DigitsIsItsDouble) {
  struct Case {
    const char* name;
    const char* matrix;
    const char* pairs;    // vornish's plain pairs
    const char* regrets;  // vornish --within 1 --regrets
  };
  const std::vector<Case> cases = {
      {"short decimals tie", "2 2\n0.1 0.2\n0.2 0.3\n", "0 1\n0 1 \n0 1 \n", "0 1\n0 0 \n0 0 \n"},
      {"trailing zeros add no digit", "2 2\n0.1 0.2\n0.2 0.300000000000000000\n", "0 1\n0 1 \n0 1 \n",
       "0 1\n0 0 \n0 0 \n"},
      {"a 17-digit cost is its double", "2 2\n0.1 0.2\n0.2 0.29999999999999999\n", "0 1\n0 \n1 \n",
       "0 1\n0 0.000000000000000011102230246251566 \n0.000000000000000011102230246251566 0 \n"},
      {"every cost in 17 digits", "2 2\n0.10000000000000001 0.20000000000000001\n0.20000000000000001 0.29999999999999999\n",
       "0 1\n0 \n1 \n", "0 1\n0 0.000000000000000027755575615628914 \n0.000000000000000027755575615628914 0 \n"},
      {"16 digits of an integer", "2 2\n1 2\n2 2.9999999999999999\n", "0 1\n0 1 \n0 1 \n", "0 1\n0 0 \n0 0 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.matrix);
    ASSERT_EQ(dir.run(TALQUIN_PATH, {"a", "m", "o"}).status, 0);
    ASSERT_EQ(dir.run(VORNISH_PATH, {"p", "a", "m", "o", "0", "1"}).status, 0);
    EXPECT_EQ(dir.read("p_0_1").value_or(""), c.pairs);
    ASSERT_EQ(dir.run(VORNISH_PATH, {"--within", "1", "--regrets", "q", "a", "m", "o", "0", "1"}).status, 0);
    EXPECT_EQ(dir.read("q_0_1.regrets").value_or(""), c.regrets);
  }
}

// The README's worked example shows what the programs write.
TEST(Regrets, TheReadmeExampleShowsWhatIsWritten) {
  const std::string source = COOPT_SOURCE_DIR;
  const auto shown = readme_shown_files(source + "/README.md", "## Near-optimal pairs and regrets");
  // Fixing the number of shown files keeps the comparison loop at the end from passing because
  // nothing was found in the README.
  ASSERT_EQ(shown.size(), 2u);
  TempDir dir;
  const std::string matrix = source + "/examples/near.txt";
  // The output names have to be the ones the README shows, since the loop below looks each shown
  // file up by its name.
  ASSERT_EQ(dir.run(TALQUIN_PATH, {"alignment.txt", "modified.txt", matrix}).status, 0);
  ASSERT_EQ(dir.run(VORNISH_PATH, {"--within", "0.2", "--regrets", "pairs", "alignment.txt", "modified.txt",
                                   matrix, "0", "3"})
                .status,
            0);
  for (const auto& [name, content] : shown) EXPECT_EQ(dir.read(name).value_or(""), content) << name;
}

}  // namespace
