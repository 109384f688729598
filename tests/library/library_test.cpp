// The public face as an in-process library (the bundled coopt target): the
// pairs file reader against the writer and vornish's committed outputs,
// and the stop flag.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <cmath>
#include <stdexcept>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats.h"
#include "coopt.h"
#include "support/temp_dir.h"

namespace {

using Pairs = std::vector<std::set<int>>;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PairsCase {
  const char* name;
  int start_row;
  int end_row;
  Pairs pairs;
};

TEST(OptPairsFile, WrittenFilesReadBackAsTheyWere) {
  const std::vector<PairsCase> cases = {
      {"one row", 0, 0, {{0}}},
      {"several columns", 2, 4, {{0, 4}, {3}, {0, 2, 4, 1000000}}},
      {"empty range", 5, 4, {}},
      {"empty range below zero", -3, -7, {}},
      {"largest column", 7, 8, {{2147483647}, {0, 2147483646}}},
  };
  TempDir dir;
  for (const PairsCase& c : cases) {
    const std::string path = dir.file("pairs");
    ASSERT_TRUE(coopt::write_opt_pairs(path, c.pairs, c.start_row, c.end_row)) << c.name;
    Pairs pairs;
    int start_row = 99;
    int end_row = 99;
    ASSERT_EQ(coopt::read_opt_pairs(pairs, start_row, end_row, path), coopt::ReadStatus::OK)
        << c.name;
    EXPECT_EQ(start_row, c.start_row) << c.name;
    EXPECT_EQ(end_row, c.end_row) << c.name;
    EXPECT_EQ(pairs, c.pairs) << c.name;
  }
}

// vornish's own outputs, read and written again, give the same bytes.
TEST(OptPairsFile, VornishOutputsRoundTripByteForByte) {
  TempDir dir;
  for (const char* file : {"example/pairs_0_4", "wide/pairs_0_2", "ties/pairs_0_3"}) {
    const std::string original = std::string(COOPT_SOURCE_DIR "/examples/expected/") + file;
    Pairs pairs;
    int start_row = 0;
    int end_row = 0;
    ASSERT_EQ(coopt::read_opt_pairs(pairs, start_row, end_row, original), coopt::ReadStatus::OK)
        << file;
    EXPECT_EQ(pairs.size(), static_cast<std::size_t>(end_row - start_row + 1)) << file;
    const std::string copy = dir.file("copy");
    ASSERT_TRUE(coopt::write_opt_pairs(copy, pairs, start_row, end_row));
    EXPECT_EQ(slurp(copy), slurp(original)) << file;
  }
}

TEST(OptPairsFile, AcceptsWhatTheWriterCouldHaveMeant) {
  const std::vector<std::pair<const char*, Pairs>> cases = {
      {"0 1\n3 \n1 2 \n", {{3}, {1, 2}}},
      {"0 1\n3\n1 2", {{3}, {1, 2}}},                 // no blank, no final newline
      {"0 1\r\n3 \r\n1\t2 \r\n\n\n", {{3}, {1, 2}}},  // CRs, tabs, blank lines after
      {"0 1\n\n4 \n", {{}, {4}}},                     // a row without columns
      {"4 3\n", {}},
      {"4 3", {}},
  };
  for (const auto& [text, expected] : cases) {
    Pairs pairs;
    int start_row = 0;
    int end_row = 0;
    EXPECT_EQ(coopt::parse_opt_pairs(text, pairs, start_row, end_row), coopt::ReadStatus::OK)
        << text;
    EXPECT_EQ(pairs, expected) << text;
  }
}

TEST(OptPairsFile, RefusesMalformedFilesAndLeavesTheOutputsAlone) {
  const std::vector<const char*> texts = {
      "",
      "\n",
      "0\n1 \n",            // header without its end row
      "0 1 2\n1 \n2 \n",    // header with a third number
      "0 0 1 \n",           // the row on the header's line
      "0 1\n3 \n",          // a row short
      "0 0\n3 \n4 \n",      // a row too many
      "0 0\n3 3 \n",        // a column twice
      "0 0\n4 3 \n",        // columns out of order
      "0 0\n-1 \n",         // a negative column
      "0 0\n1.5 \n",        // not an int
      "0 0\n1x \n",         // not a number
      "0 0\n2147483648 \n", // beyond the int range
      "0.0 0\n1 \n",
      "0 2147483647\n1 \n", // a range far longer than the file
  };
  TempDir dir;
  for (const char* text : texts) {
    Pairs pairs = {{7}};
    int start_row = 7;
    int end_row = 7;
    EXPECT_EQ(coopt::parse_opt_pairs(text, pairs, start_row, end_row),
              coopt::ReadStatus::ERROR_READING)
        << text;
    EXPECT_EQ(coopt::read_opt_pairs(pairs, start_row, end_row, dir.write("bad", text)),
              coopt::ReadStatus::ERROR_READING)
        << text;
    EXPECT_EQ(pairs, Pairs({{7}})) << text;
    EXPECT_EQ(start_row, 7) << text;
    EXPECT_EQ(end_row, 7) << text;
  }
  Pairs pairs;
  int start_row = 0;
  int end_row = 0;
  EXPECT_EQ(coopt::read_opt_pairs(pairs, start_row, end_row, dir.file("missing")),
            coopt::ReadStatus::ERROR_READING);
  EXPECT_EQ(coopt::read_opt_pairs(pairs, start_row, end_row, dir.path().string()),
            coopt::ReadStatus::ERROR_READING);
  EXPECT_EQ(coopt::matrix_read_message(coopt::ReadStatus::ERROR_READING, "p"), "Error reading p");
}

// Endless streams are refused as soon as what has come can no longer be a
// pairs file, not after reading them whole: a device of zeros, and a pipe
// that goes on past the rows its header announces.
TEST(OptPairsFile, EndlessStreamsAreRefusedEarly) {
  Pairs pairs;
  int start_row = 0;
  int end_row = 0;
  EXPECT_EQ(coopt::read_opt_pairs(pairs, start_row, end_row, "/dev/zero"),
            coopt::ReadStatus::ERROR_READING);
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);  // the writer learns of the refusal from EPIPE
  std::thread writer([&fifo] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string head = "0 0\n1 \n";
    ssize_t written = ::write(fd, head.data(), head.size());
    const std::string more(4096, '7');
    // Until the reader closes its end (EPIPE), or 1 GB at most.
    for (int k = 0; written > 0 && k < 262144; k++) written = ::write(fd, more.data(), more.size());
    ::close(fd);
  });
  EXPECT_EQ(coopt::read_opt_pairs(pairs, start_row, end_row, fifo), coopt::ReadStatus::ERROR_READING);
  writer.join();
}

coopt::Matrix<double> matrix_of(const std::vector<std::vector<double>>& rows) {
  coopt::Matrix<double> matrix;
  matrix.resize(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int i = 0; i < matrix.m_rows; i++)
    for (int j = 0; j < matrix.m_columns; j++) matrix(i, j) = rows[i][j];
  return matrix;
}

// What the library refuses, with the words vornish uses for the same
// fault: no call reads outside its inputs or answers for bad ones.
TEST(Checks, BadInputsAreRefusedWithTheProgramsWords) {
  const coopt::Matrix<double> ok = matrix_of({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}});
  const coopt::Solution solved = coopt::solve(ok);
  const coopt::Matrix<double> tall = matrix_of({{1, 2}, {3, 4}, {5, 6}});
  const coopt::Matrix<double> with_nan = matrix_of({{1, NAN}, {3, 4}});
  const coopt::Matrix<double> other_shape = matrix_of({{0, 0}, {0, 0}});
  const coopt::Matrix<double> zeros = matrix_of({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"solve, more rows than columns", [&] { coopt::solve(tall); }, "cost matrix has more rows than columns"},
      {"solve, a NaN", [&] { coopt::solve(with_nan); }, "cost matrix holds a NaN (row 0, column 1)"},
      {"pairs, alignment too short",
       [&] { coopt::optimal_pairs(ok, {1, 0}, solved.reduced, 0, 2); },
       "alignment and the paired cost matrices do not have the same number of rows"},
      {"pairs, reduced of another shape",
       [&] { coopt::optimal_pairs(ok, solved.alignment, other_shape, 0, 2); },
       "cost matrix and reduced do not have the same dimensions"},
      {"pairs, rows past the end",
       [&] { coopt::optimal_pairs(ok, solved.alignment, solved.reduced, 2, 5); },
       "2 and 5 do not lie within the rows 0 to 2 of cost matrix"},
      {"pairs, a column twice",
       [&] { coopt::optimal_pairs(ok, {1, 1, 2}, solved.reduced, 0, 2); },
       "alignment must hold distinct columns within 0 and 2"},
      {"pairs, zero reduced costs of other costs",
       [&] { coopt::optimal_pairs(matrix_of({{1, 0}, {0, 1}}), {0, 1}, other_shape, 0, 1); },
       "reduced cannot belong to alignment: cost matrix minus it is not a value per row plus a "
       "value per column"},
      {"pairs, 1e-11 worse",
       [&] { coopt::optimal_pairs(matrix_of({{0, 1e-11}, {0, 0}}), {1, 0}, other_shape, 0, 1); },
       "alignment is not an optimal assignment of cost matrix"},
      {"pairs, all zero reduced", [&] { coopt::optimal_pairs(ok, {0, 1, 2}, zeros, 0, 2); },
       "reduced cannot belong to alignment: cost matrix minus it is not a value per row plus a "
       "value per column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& refused) {
      EXPECT_EQ(std::string(refused.what()), c.message);
    }
  }
}

// Integer and real costs take different routes through the solver; each
// must look at the flag.
TEST(StopFlag, RaisedFlagStopsSolveAndEnumeration) {
  const std::vector<std::pair<const char*, coopt::Matrix<double>>> cases = {
      {"integers", matrix_of({{2, 5, 5}, {5, 4, 1}, {1, 4, 3}})},
      {"reals", matrix_of({{0.25, 0.5, 0.125}, {0.75, 0.0625, 0.5}, {0.5, 0.375, 0.875}})},
      {"wide", matrix_of({{3, 1, 4, 1}, {5, 9, 2, 6}})},
      {"ties", matrix_of({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}})},
  };
  for (const auto& [name, costs] : cases) {
    const std::atomic<bool> down{false};
    const coopt::Solution plain = coopt::solve(costs);
    const coopt::Solution unstopped = coopt::solve(costs, nullptr, &down);
    EXPECT_EQ(unstopped.alignment, plain.alignment) << name;
    const auto pairs = coopt::optimal_pairs(costs, plain.alignment, plain.reduced, 0,
                                            costs.m_rows - 1, nullptr, &down);
    EXPECT_EQ(pairs, coopt::optimal_pairs(costs, plain.alignment, plain.reduced, 0,
                                          costs.m_rows - 1))
        << name;

    const std::atomic<bool> raised{true};
    EXPECT_THROW(coopt::solve(costs, nullptr, &raised), coopt::Stopped) << name;
    EXPECT_THROW(coopt::optimal_pairs(costs, plain.alignment, plain.reduced, 0, costs.m_rows - 1,
                                      nullptr, &raised),
                 coopt::Stopped)
        << name;
  }
}

// The k best through the public face: decimals are taken exactly (0.1 +
// 0.2 costs 0.3, not 0.30000000000000004), totals come as exact text and
// as the nearest double, within is taken exactly too.
TEST(BestAssignments, ExactTotalsInTheCostsUnits) {
  // Totals 0.2, 0.4, 0.8 (twice: 0.1 + 0.7 is 0.7999999999999999 in
  // doubles) and 0.9 (twice).
  const coopt::Matrix<double> tenths = matrix_of({{0.1, 0.2, 0.7}, {0.2, 0.1, 0.7}});
  const auto best = coopt::best_assignments(tenths, 100);
  ASSERT_EQ(best.size(), 6u);
  EXPECT_EQ(best[0].alignment, (std::vector<int>{0, 1}));
  EXPECT_EQ(best[0].exact_cost, "0.2");
  EXPECT_EQ(best[1].exact_cost, "0.4");  // 0.2 + 0.2: (1, 0)
  EXPECT_EQ(best[1].cost, 0.4);
  EXPECT_EQ(best[2].exact_cost, "0.8");
  EXPECT_EQ(best[3].cost, 0.8);
  EXPECT_EQ(best[5].exact_cost, "0.9");
  EXPECT_EQ(best[5].exact_gap, "0.7");
  for (std::size_t r = 1; r < best.size(); r++) EXPECT_LE(best[r - 1].cost, best[r].cost);

  // within 0.2 above 0.2: 0.4 is at the limit and kept, 0.8 is not.
  EXPECT_EQ(coopt::best_assignments(tenths, 100, 0.2).size(), 2u);
  EXPECT_EQ(coopt::best_assignments(tenths, 1, 0.2).size(), 1u);

  // A binary value is taken exactly: 2^-60 survives beside 1.
  const double tiny = std::ldexp(1.0, -60);
  const auto binary = coopt::best_assignments(matrix_of({{1 + 0.0, tiny}}), 2);
  ASSERT_EQ(binary.size(), 2u);
  EXPECT_EQ(binary[0].exact_cost, "0.000000000000000000867361737988403547205962240695953369140625");
  EXPECT_EQ(binary[0].cost, tiny);
  EXPECT_EQ(binary[1].exact_cost, "1");

  EXPECT_TRUE(coopt::best_assignments(tenths, 0).empty());
  EXPECT_THROW(coopt::best_assignments(tenths, 3, -1.0), std::invalid_argument);
  EXPECT_THROW(coopt::best_assignments(matrix_of({{1}, {2}}), 3), std::invalid_argument);
  EXPECT_THROW(coopt::best_assignments(matrix_of({{1, 1e301}}), 3), std::invalid_argument);
  const std::atomic<bool> raised{true};
  EXPECT_THROW(coopt::best_assignments(tenths, 3, std::nullopt, &raised), coopt::Stopped);
}

}  // namespace
