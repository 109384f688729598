// talquin --best K: the K cheapest alignments in one table, against every
// assignment enumerated; vornish reads the best one as it reads talquin's
// files; the table's layout, its atomicity with the other outputs, bad
// counts and paths.
#include <algorithm>
#include <filesystem>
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
  // The sign is set aside so that the digits can be cut at a fixed place. With two decimals, 250
  // is cut into "2" and "50", loses its last zero and gives "2.5", while 200 loses the whole
  // fraction and gives "2".
  const bool negative = scaled < 0;
  std::string digits = std::to_string(negative ? -scaled : scaled);
  const std::size_t fraction = static_cast<std::size_t>(decimals);
  // Pads on the left until at least one digit stands before the point: 5 with one decimal becomes
  // "05", so the result is "0.5" and not ".5".
  if (digits.size() <= fraction) digits = std::string(fraction + 1 - digits.size(), '0') + digits;
  std::string whole = digits.substr(0, digits.size() - fraction);
  // With no decimals this starts at the very end of digits, which substr allows, and the fraction
  // is empty.
  std::string part = digits.substr(digits.size() - fraction);
  while (!part.empty() && part.back() == '0') part.pop_back();
  const std::string text = part.empty() ? whole : whole + "." + part;
  return (negative && text != "0" ? "-" : "") + text;
}

// Writes the grid in the form talquin reads: the two dimensions, then one line a row. The grid
// needs at least one row, since the column count is taken from the first.
std::string matrix_text(const Grid& grid, int decimals) {
  std::ostringstream text;
  text << grid.size() << " " << grid[0].size() << "\n";
  for (const auto& row : grid) {
    for (const std::int64_t x : row) text << decimal(x, decimals) << " ";
    text << "\n";
  }
  return text.str();
}

// One line of the table, split at its blanks.
struct TableLine {
  // Rank, cost and gap stay text, so that the tests compare their spelling: "2.50" would not pass
  // for "2.5".
  std::string rank;
  std::string cost;
  std::string gap;
  std::vector<int> alignment;
};

// The table as written: the header's fields, then its lines. Any deviation
// from the layout (a field missing, a blank too many, no final line end)
// fails the test.
std::vector<TableLine> parse_table(const std::string& text, int rows) {
  std::vector<TableLine> lines;
  std::string header = "rank cost gap";
  for (int i = 0; i < rows; i++) header += " row_" + std::to_string(i);
  // One character more than the header is compared, so that the line end after the last row name
  // is checked too.
  EXPECT_EQ(text.substr(0, header.size() + 1), header + "\n");
  // substr throws when it starts beyond the end, so the start is capped. A text shorter than the
  // header then gives no lines, and the check above has already failed.
  std::istringstream in(text.substr(std::min(text.size(), header.size() + 1)));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TableLine parsed;
    fields >> parsed.rank >> parsed.cost >> parsed.gap;
    int column;
    while (fields >> column) parsed.alignment.push_back(column);
    // Extraction with >> skips any run of blanks, so the line is put together again with single
    // blanks and compared. "1 5 0 1  0" gives the same fields as "1 5 0 1 0" but fails here, as
    // does a blank at the end or text that is no number.
    std::string rebuilt = parsed.rank + " " + parsed.cost + " " + parsed.gap;
    for (int c : parsed.alignment) {
      rebuilt.push_back(' ');
      rebuilt += std::to_string(c);
    }
    EXPECT_EQ(line, rebuilt) << "a line of the table";
    lines.push_back(parsed);
  }
  // getline takes a last line without its line end just as well, so the end of the text is checked
  // separately.
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  return lines;
}

// A failed read is recorded without stopping the test; the caller then gets whatever the vector
// holds.
std::vector<int> read_alignment(const std::string& path) {
  std::vector<int> alignment;
  EXPECT_EQ(coopt::read_alignment_vector(alignment, path), coopt::ReadStatus::OK) << path;
  return alignment;
}

TEST(TalquinBest, TableAgainstEveryAssignmentAndVornishReadsTheBest) {
  // The fixed seed makes each run draw the same grids, so a failure can be repeated.
  std::mt19937_64 random(2024);
  for (const coopt::CostKind& kind :
       coopt::cost_kinds({"integers 0-2", "negative integers", "tenths -3..3", "hundredths 0-9.99"})) {
    const int decimals = kind.decimal_places();
    for (const auto& [rows, columns] :
         std::vector<std::pair<int, int>>{{1, 3}, {3, 3}, {3, 5}, {4, 4}, {2, 6}}) {
      TempDir dir;
      const Grid grid = coopt::draw_units(kind, rows, columns, random);
      const std::string where = kind.name + " " + std::to_string(rows) + "x" + std::to_string(columns);
      SCOPED_TRACE(where);
      const std::string costs = dir.write("costs.txt", matrix_text(grid, decimals));
      // The costs of all assignments in ascending order, equal ones kept, so that every[r] is the
      // cost due at rank r + 1 even among ties.
      std::vector<std::int64_t> every;
      for (const Enumerated& e : all_assignments(grid)) every.push_back(e.cost);
      std::sort(every.begin(), every.end());
      // Fewer than exist, and more than exist (all of them, each once).
      for (const std::size_t k : {std::size_t{8}, every.size() + 3}) {
        const RunResult run =
            run_program(TALQUIN, {"--best", std::to_string(k), "a.txt", "mod.txt", costs},
                        dir.path().string());
        ASSERT_EQ(run.status, 0) << run;
        // A 3x5 grid has 60 assignments, so K = 8 finds 8 and K = 63 finds 60. A 1x3 grid has only
        // 3, so there both values of K list them all.
        const std::size_t found = std::min(k, every.size());
        EXPECT_NE(run.out.find("Assignments found = " + std::to_string(found) + "\n"),
                  std::string::npos);
        const std::vector<TableLine> table = parse_table(dir.read("a.txt.best").value_or(""), rows);
        ASSERT_EQ(table.size(), found) << "k " << k;
        // Tied costs would hide an alignment listed twice, so the alignments themselves are
        // collected and each insertion must be new.
        std::set<std::vector<int>> seen;
        for (std::size_t r = 0; r < found; r++) {
          const TableLine& line = table[r];
          EXPECT_EQ(line.rank, std::to_string(r + 1));
          EXPECT_EQ(line.cost, decimal(every[r], decimals)) << "rank " << r + 1;
          EXPECT_EQ(line.gap, decimal(every[r] - every[0], decimals)) << "rank " << r + 1;
          ASSERT_EQ(line.alignment.size(), static_cast<std::size_t>(rows));
          // The order among equal costs is left open: an alignment need only cost what its rank
          // demands. The sum is taken on the integer grid, so no rounding enters.
          EXPECT_EQ(exact_cost(grid, line.alignment), every[r]) << "rank " << r + 1;
          EXPECT_TRUE(seen.insert(line.alignment).second) << "rank " << r + 1 << " repeats";
        }
        // The alignment file must hold the very assignment of the table's first line, not merely
        // another of the same cost.
        EXPECT_EQ(read_alignment(dir.file("a.txt")), table.front().alignment);
      }
      EXPECT_FALSE(dir.exists("a.txt.2"));
      EXPECT_FALSE(dir.exists("a.txt.costs"));

      // Reads the files left by the last run of the loop above, the one with the larger K. The row
      // range becomes part of the output's name: with three rows it is pairs.txt_0_2.
      const RunResult pairs = run_program(
          VORNISH, {"pairs.txt", "a.txt", "mod.txt", costs, "0", std::to_string(rows - 1)},
          dir.path().string());
      ASSERT_EQ(pairs.status, 0) << pairs;
      std::vector<std::set<int>> sets;
      int first = 0;
      int last = 0;
      ASSERT_EQ(coopt::read_opt_pairs(sets, first, last,
                                      dir.file("pairs.txt_0_" + std::to_string(rows - 1))),
                coopt::ReadStatus::OK);
      EXPECT_EQ(sets, enumerate_assignments(grid).optimal_columns);
    }
  }
}

TEST(TalquinBest, BadCountsShowTheOptionsAndUnwritablePathsLeaveNothing) {
  TempDir dir;
  const std::string costs = dir.write("costs.txt", "2 2\n1 2\n3 5\n");
  const std::string options_usage =
      "Usage: talquin [--fast | --best K] <one_opt_align_file> <mod_paired_cost_matrix_file> "
      "<ori_paired_cost_matrix_file>\n";
  // 1000001 is just above the limit. In 2x and 01000000x a number is followed by a letter, so
  // reading only the leading digits would not be enough to refuse them.
  for (const char* count : {"0", "-2", "2x", "", "1000001", "01000000x"}) {
    const RunResult run =
        run_program(TALQUIN, {"--best", count, "a", "m", costs}, dir.path().string());
    EXPECT_EQ(run.status, 1) << count << run;
    EXPECT_EQ(run.out, options_usage) << count;
    EXPECT_EQ(run.err, "--best needs a count K from 1 to 1000000\n") << count;
  }
  // One path too few, one too many, and the two options together in either order.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--best", "3", "a", "m"},
                                             {"--best", "3", "a", "m", costs, "extra"},
                                             {"--best", "3", "--fast", "a", "m", costs},
                                             {"--fast", "--best", "3", "a", "m", costs}}) {
    const RunResult run = run_program(TALQUIN, args, dir.path().string());
    EXPECT_EQ(run.status, 1) << args[1] << run;
    EXPECT_NE(run.out.find("Usage: talquin"), std::string::npos) << args[1];
  }
  // The output names are relative and the runs work in this directory, so any file a refused run
  // had made would be listed here.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"costs.txt"});

  // Every path is tried before the search: the table's last.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--best", "3", "missing/a", "m", costs}, "Error writing missing/a\n"},
           {{"--best", "3", "a", "missing/m", costs}, "Error writing missing/m\n"},
           {{"--best", "3", "d", "m", costs}, "Error writing d.best\n"},
           {{"--best", "3", "a", "a.best", costs},
            "a.best and a.best name the same file: the alignments and the modified matrix need "
            "one each\n"},
           {{"--best", "3", "a", "a", costs},
            "a and a name the same file: the alignments and the modified matrix need one each\n"},
           {{"--best", "3", "/dev/full", "m", costs},
            "/dev/full is not a regular file: the table of the best assignments, /dev/full.best, "
            "would be made beside it\n"}}) {
    // A directory takes the name d.best, so the table that goes with the alignment file d cannot
    // be written. It comes after the listing above, which expects the costs alone, and is part of
    // the listing below in every case.
    dir.mkdir("d.best");
    const RunResult run = run_program(TALQUIN, args, dir.path().string());
    EXPECT_EQ(run.status, 1) << args[2] << run;
    // The matrix is accepted before the paths are tried, hence the first line ahead of each
    // message.
    EXPECT_EQ(run.err, "Inputs are valid\n" + message) << args[2];
    EXPECT_EQ(run.out.find("Time ="), std::string::npos) << args[2];
    // Where only the second or third output fails, the alignment path a or d could have been
    // written, yet it must not remain.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"costs.txt", "d.best"})) << args[2];
  }
  // This path lies outside the temporary directory, so the listings above cannot show it.
  EXPECT_FALSE(std::filesystem::exists("/dev/full.best"));

  const RunResult help = run_program(TALQUIN, {"--help"}, dir.path().string());
  EXPECT_NE(help.out.find("--best K"), std::string::npos);
}

// A run that fails after the search (a full device takes the modified
// matrix, or standard output is lost) leaves every file of the earlier run
// exactly as it was, and no temporary file.
TEST(TalquinBest, AFailingRunLeavesTheEarlierRunsFiles) {
  TempDir dir;
  const std::string small = dir.write("small.txt", "2 2\n1 2\n3 5\n");
  const std::string other = dir.write("other.txt", "3 3\n4 1 3\n2 0 5\n3 2 2\n");
  ASSERT_EQ(run_program(TALQUIN, {"--best", "2", "a", "m", small}, dir.path().string()).status, 0);
  // Taken after the first run, so the list holds both inputs as well as that run's outputs. before
  // keeps the contents in the same order, and the loop at the end relies on matching indices.
  const std::vector<std::string> names = dir.names();
  std::vector<std::string> before;
  for (const std::string& name : names) before.push_back(dir.read(name).value_or(""));
  // The anti-diagonal costs 2 + 3 = 5 and the diagonal 1 + 5 = 6, which leaves a gap of 1.
  EXPECT_EQ(dir.read("a.best").value_or(""), "rank cost gap row_0 row_1\n1 5 0 1 0\n2 6 1 0 1\n");

  // /dev/full can be opened but refuses the data, so the failure comes only at writing. The other
  // matrix has three rows, so its alignment and table would differ from the earlier ones if either
  // were replaced.
  const RunResult full =
      run_program(TALQUIN, {"--best", "5", "a", "/dev/full", other}, dir.path().string());
  EXPECT_EQ(full.status, 1) << full;
  EXPECT_EQ(full.err, "Inputs are valid\nError writing /dev/full\n");
  EXPECT_EQ(dir.names(), names);
  for (std::size_t f = 0; f < names.size(); f++) {
    EXPECT_EQ(dir.read(names[f]).value_or(""), before[f]) << names[f];
  }
}

// Costs and gaps are decided exactly and written as the shortest text of
// the double nearest each: a 17-digit cost is its double, 0.1 a tenth;
// the exact gap 2.80000000000000004440... is written 2.8, the shortest
// text of its nearest double, not its 53 digits.
TEST(TalquinBest, CostsAndGapsAreTheShortestTextOfTheirNearestDouble) {
  TempDir dir;
  const std::string costs = dir.write("costs.txt", "1 3\n0.30000000000000004 0.1 -2.5\n");
  ASSERT_EQ(run_program(TALQUIN, {"--best", "3", "a", "m", costs}, dir.path().string()).status, 0);
  // With one row each assignment is a single column. The least is -2.5 in column 2, and 0.1 in
  // column 1 lies 2.6 above it.
  EXPECT_EQ(dir.read("a.best").value_or(""),
            "rank cost gap row_0\n1 -2.5 0 2\n2 0.1 2.6 1\n"
            "3 0.30000000000000004 2.8 0\n");
}

// K at its limits: 1 writes the least alone; the largest K on a matrix with
// fewer assignments lists them all, and the table's writing keeps pace
// with the search (9! = 362,880 lines, well tied).
TEST(TalquinBest, KAtItsLimits) {
  TempDir dir;
  const std::string costs = dir.write("costs.txt", "3 3\n4 1 3\n2 0 5\n3 2 2\n");
  ASSERT_EQ(run_program(TALQUIN, {"--best", "1", "a", "m", costs}, dir.path().string()).status, 0);
  // Row 0 takes column 1, row 1 column 0 and row 2 column 2: 1 + 2 + 2 = 5.
  EXPECT_EQ(dir.read("a.best").value_or(""), "rank cost gap row_0 row_1 row_2\n1 5 0 1 0 2\n");
  ASSERT_EQ(run_program(TALQUIN, {"--best", "1000000", "a", "m", costs}, dir.path().string()).status,
            0);
  const std::vector<TableLine> all = parse_table(dir.read("a.best").value_or(""), 3);
  // Three rows on three columns allow 3! = 6 assignments. The dearest takes columns 0, 2 and 1 and
  // costs 4 + 5 + 2 = 11.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all.back().cost, "11");

  std::ostringstream ten;
  ten << "9 9\n";
  for (int i = 0; i < 9; i++) {
    // Each cost is a digit from 0 to 9, so a total lies between 0 and 81 and the 362,880
    // assignments share at most 82 different costs.
    for (int j = 0; j < 9; j++) ten << (i * 7 + j * 13) % 10 << " ";
    ten << "\n";
  }
  const std::string big = dir.write("ten.txt", ten.str());
  const RunResult run =
      run_program(TALQUIN, {"--best", "1000000", "a", "m", big}, dir.path().string());
  ASSERT_EQ(run.status, 0) << run;
  const std::string text = dir.read("a.best").value_or("");
  // One line end for each assignment and one for the header.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 362881);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a", "a.best", "costs.txt", "m", "ten.txt"}));
}

// The README's worked example prints what the program writes.
TEST(TalquinBest, TheReadmeExampleShowsWhatIsWritten) {
  const std::string source = COOPT_SOURCE_DIR;
  const auto shown = readme_shown_files(source + "/README.md", "## The k best assignments");
  // Stops here unless the section shows exactly two files, since the loop below would pass without
  // checking anything if none were found.
  ASSERT_EQ(shown.size(), 2u);
  TempDir dir;
  const RunResult run = run_program(
      TALQUIN, {"--best", "4", "alignment.txt", "modified.txt", source + "/examples/example.txt"},
      dir.path().string());
  ASSERT_EQ(run.status, 0) << run;
  // The names shown in the README must be those given to the run above, because each is looked up
  // in the run's directory.
  for (const auto& [name, content] : shown) EXPECT_EQ(dir.read(name).value_or(""), content) << name;
}

}  // namespace
