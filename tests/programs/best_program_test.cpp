// talquin --best K: the K cheapest alignments, one file per rank, and the
// table of rank, cost and gap, against every assignment enumerated; vornish
// reads the best one as it reads talquin's files; bad counts and paths.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coopt.h"
#include "support/readme_console.h"
#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace {

using Grid = std::vector<std::vector<std::int64_t>>;

const std::string TALQUIN = TALQUIN_PATH;
const std::string VORNISH = VORNISH_PATH;

// The exact decimal of scaled / 10^decimals, as the table writes it.
std::string decimal(std::int64_t scaled, int decimals) {
  const bool negative = scaled < 0;
  std::string digits = std::to_string(negative ? -scaled : scaled);
  const std::size_t fraction = static_cast<std::size_t>(decimals);
  if (digits.size() <= fraction) digits = std::string(fraction + 1 - digits.size(), '0') + digits;
  std::string whole = digits.substr(0, digits.size() - fraction);
  std::string part = digits.substr(digits.size() - fraction);
  while (!part.empty() && part.back() == '0') part.pop_back();
  const std::string text = part.empty() ? whole : whole + "." + part;
  return (negative && text != "0" ? "-" : "") + text;
}

std::string matrix_text(const Grid& grid, int decimals) {
  std::ostringstream text;
  text << grid.size() << " " << grid[0].size() << "\n";
  for (const auto& row : grid) {
    for (const std::int64_t x : row) text << decimal(x, decimals) << " ";
    text << "\n";
  }
  return text.str();
}

std::vector<int> read_alignment(const std::string& path) {
  std::vector<int> alignment;
  EXPECT_EQ(coopt::read_alignment_vector(alignment, path), coopt::ReadStatus::OK) << path;
  return alignment;
}

TEST(TalquinBest, RanksAndTableAgainstEveryAssignmentAndVornishReadsTheBest) {
  std::mt19937_64 random(2024);
  for (const coopt::CostKind& kind : coopt::cost_kinds({"integers 0-2", "negative integers", "tenths -3..3"})) {
    const int decimals = kind.decimal_places();
    for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{1, 3}, {3, 3}, {3, 5}, {4, 4}}) {
      TempDir dir;
      const Grid grid = coopt::draw_units(kind, rows, columns, random);
      const std::string where = kind.name + " " + std::to_string(rows) + "x" + std::to_string(columns);
      const std::string costs = dir.write("costs.txt", matrix_text(grid, decimals));
      const std::size_t k = 8;
      const RunResult run =
          run_program(TALQUIN, {"--best", std::to_string(k), "a.txt", "mod.txt", costs},
                      dir.path().string());
      ASSERT_EQ(run.status, 0) << where << run;

      std::vector<std::int64_t> every;
      for (const Enumerated& e : all_assignments(grid)) every.push_back(e.cost);
      std::sort(every.begin(), every.end());
      const std::size_t found = std::min(k, every.size());
      std::string table = "rank cost gap\n";
      std::set<std::vector<int>> seen;
      for (std::size_t r = 1; r <= found; r++) {
        const std::string name = r == 1 ? "a.txt" : "a.txt." + std::to_string(r);
        const std::vector<int> alignment = read_alignment(dir.file(name));
        EXPECT_EQ(exact_cost(grid, alignment), every[r - 1]) << where << " rank " << r;
        EXPECT_TRUE(seen.insert(alignment).second) << where << " rank " << r << " repeats";
        table += std::to_string(r) + " " + decimal(every[r - 1], decimals) + " " +
                 decimal(every[r - 1] - every[0], decimals) + "\n";
      }
      EXPECT_FALSE(dir.exists("a.txt." + std::to_string(found + 1))) << where;
      EXPECT_EQ(dir.read("a.txt.costs").value_or(""), table) << where;

      const RunResult pairs = run_program(
          VORNISH, {"pairs.txt", "a.txt", "mod.txt", costs, "0", std::to_string(rows - 1)},
          dir.path().string());
      ASSERT_EQ(pairs.status, 0) << where << pairs;
      std::vector<std::set<int>> sets;
      int first = 0;
      int last = 0;
      ASSERT_EQ(coopt::read_opt_pairs(sets, first, last,
                                      dir.file("pairs.txt_0_" + std::to_string(rows - 1))),
                coopt::ReadStatus::OK);
      EXPECT_EQ(sets, enumerate_assignments(grid).optimal_columns) << where;
    }
  }
}

TEST(TalquinBest, BadCountsAndUnwritablePathsLeaveNothing) {
  TempDir dir;
  const std::string costs = dir.write("costs.txt", "2 2\n1 2\n3 5\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--best", "0", "a", "m", costs},
                                             {"--best", "-2", "a", "m", costs},
                                             {"--best", "2x", "a", "m", costs},
                                             {"--best", "1000001", "a", "m", costs},
                                             {"--best", "3", "a", "m"},
                                             {"--best", "3", "a", "m", costs, "extra"},
                                             {"--best", "3", "--fast", "a", "m", costs},
                                             {"--fast", "--best", "3", "a", "m", costs}}) {
    const RunResult run = run_program(TALQUIN, args, dir.path().string());
    EXPECT_EQ(run.status, 1) << args[1] << run;
    EXPECT_NE(run.out.find("Usage: talquin"), std::string::npos) << args[1];
  }
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_FALSE(dir.exists("m"));

  const RunResult unwritable = run_program(
      TALQUIN, {"--best", "3", "missing/a", "m", costs}, dir.path().string());
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "Inputs are valid\nError writing missing/a\n");
  EXPECT_FALSE(dir.exists("m"));

  const RunResult same = run_program(TALQUIN, {"--best", "3", "a", "a.costs", costs},
                                     dir.path().string());
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("name the same file"), std::string::npos) << same;

  const RunResult help = run_program(TALQUIN, {"--help"}, dir.path().string());
  EXPECT_NE(help.out.find("--best K"), std::string::npos);
}

// The README's worked example prints what the program writes.
TEST(TalquinBest, TheReadmeExampleShowsWhatIsWritten) {
  const std::string source = COOPT_SOURCE_DIR;
  const auto shown = readme_shown_files(source + "/README.md", "## The k best assignments");
  ASSERT_EQ(shown.size(), 2u);
  TempDir dir;
  const RunResult run = run_program(
      TALQUIN, {"--best", "4", "alignment.txt", "modified.txt", source + "/examples/example.txt"},
      dir.path().string());
  ASSERT_EQ(run.status, 0) << run;
  for (const auto& [name, content] : shown) EXPECT_EQ(dir.read(name).value_or(""), content) << name;
}

}  // namespace
