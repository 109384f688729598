// The three text files: what the readers accept and refuse (with which
// message), and the exact bytes the writers produce.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats.h"
#include "fixed_format.h"
#include "support/temp_dir.h"

namespace {

using namespace coopt;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the matrix reader makes of a text: the message, or "" when read.
std::string matrix_message(const std::string& text) {
  TempDir dir;
  const std::string path = dir.write("m.txt", text);
  Matrix<double> matrix;
  NumberScanner in{std::string_view(text)};
  const ReadStatus from_text = parse_paired_cost_matrix(in, matrix);
  const ReadStatus from_file = read_paired_cost_matrix(matrix, path);
  EXPECT_EQ(from_file, from_text) << text;
  std::string message;
  if (from_file != ReadStatus::OK) {
    message = matrix_read_message(from_file, path);
    const auto at = message.find(path);
    if (at != std::string::npos) message.replace(at, path.size(), "<path>");
  }
  return message;
}

struct ReaderCase {
  std::string text;
  std::string message;
};

TEST(MatrixReader, RefusesBadFilesWithTheirMessage) {
  const std::string unreadable = "Error reading <path>";
  const std::string not_positive = "<path> must have positive number of rows and columns";
  const std::string more_rows = "<path> has more rows than columns";
  const std::vector<ReaderCase> cases = {
      {"", unreadable},
      {"   \n", unreadable},
      {"3", unreadable},
      {"3\n", unreadable},
      {"0", unreadable},  // the end of the file comes before the row-count test
      {"0\n", not_positive},
      {"0 5\n", not_positive},
      {"-3 4\n", not_positive},
      {"0 x\n", not_positive},  // the row count is judged first
      {"3 2\n", more_rows},
      {"3 2\n1 2\n3 4\n5 6\n", more_rows},  // judged from the header, whatever follows
      {"2 0\n", more_rows},
      {"2 -1\n", more_rows},
      {"3 x\n", unreadable},
      {"2 3", unreadable},
      {"2 3\n", unreadable},
      {"2 2\n1 2 3", unreadable},
      {"2 2\n1 2 3\n", unreadable},
      {"2 2\n1 2 3 x\n", unreadable},
      {"1 2\n1 inf\n", unreadable},
      {"1 2\n1 nan\n", unreadable},
      {"1 2\n1 1e999\n", unreadable},
      {"1 2\n1 1.5e\n", unreadable},
      {"99999999999 2\n", unreadable},
      {"x", unreadable},
      {"x\n", unreadable},
      {"2 2\n1 2 0x1\n", unreadable},  // "0x1" is no number set off by white space
      // Counts are plain integers, values are set off by white space, and
      // nothing but white space follows the announced values.
      {"2 2.5 1 2 3\n", unreadable},
      {"2.0 2 1 2 3 4\n", unreadable},
      {"1 2\n1..2\n", unreadable},
      {"1 2\n1-2\n", unreadable},
      {"1 2\n1 2x\n", unreadable},
      {"3 4\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", unreadable},
      {"1 2\n1 2\n3\n", unreadable},
      {"1 2\n1 2 trailing text\n", unreadable},
  };
  for (const auto& c : cases) EXPECT_EQ(matrix_message(c.text), c.message) << "text: " << c.text;
}

TEST(MatrixReader, ReadsEveryLayoutOfTheSameValues) {
  const std::vector<std::string> layouts = {
      "2 3\n0 1.5 -2\n3.25 12.5 0.1\n",
      "2 3 0 1.5 -2 3.25 12.5 0.1",
      "2\n3\n0\n1.5\n-2\n3.25\n12.5\n0.1",
      "2 3\r\n0 1.5 -2\r\n3.25 12.5 0.1\r\n",
      "2 3\n0 1.5 -2\n3.25 12.5 0.1\n\n \t\r\n",
      "+2 3\n0.0 +1.5 -2e0\n325e-2 1.25E1 .1",
  };
  for (const auto& text : layouts) {
    EXPECT_EQ(matrix_message(text), "") << text;
    Matrix<double> m;
    NumberScanner in{std::string_view(text)};
    ASSERT_EQ(parse_paired_cost_matrix(in, m), ReadStatus::OK);
    ASSERT_EQ(m.m_rows, 2);
    ASSERT_EQ(m.m_columns, 3);
    const double want[2][3] = {{0, 1.5, -2}, {3.25, 12.5, 0.1}};
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 3; j++) EXPECT_EQ(m(i, j), want[i][j]) << text;
  }
  EXPECT_EQ(matrix_message("1 1\n5"), "");      // last value at the very end
  EXPECT_EQ(matrix_message("1 1\n1e-400"), "");  // underflow is taken as 0
  EXPECT_EQ(matrix_message("3 3\n1 2 3 4 5 6 7 8 9"), "");  // square is fine
}

// Files of several megabytes are read on two cores, split near the middle;
// whatever the text, the file reader must say and give exactly what one
// scanner reading the same text in turn says and gives.
TEST(MatrixReader, LargeFilesReadOnTwoCoresAsInTurn) {
  constexpr int ROWS = 400;
  constexpr int COLUMNS = 1000;
  std::mt19937_64 random(7);
  // Values of 12 to 20 characters: about 6 MB.
  std::vector<std::string> words;
  for (int k = 0; k < ROWS * COLUMNS; k++) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", 12 + static_cast<int>(random() % 6),
                  std::ldexp(static_cast<double>(random() >> 11), -53) * 1000.0);
    words.push_back(text);
  }
  const char* separators[] = {" ", "\t", "  ", "\r\n", " \v", "\f"};
  auto layout = [&](const std::vector<std::string>& values, const std::string& header) {
    std::string text = header;
    for (std::size_t k = 0; k < values.size(); k++) {
      text += values[k];
      text += (k + 1) % COLUMNS == 0 ? "\n" : separators[random() % 6];
    }
    return text;
  };
  const std::string header = std::to_string(ROWS) + " " + std::to_string(COLUMNS) + "\n";
  const std::string whole = layout(words, header);
  ASSERT_GT(whole.size(), std::size_t{5} << 20);
  // Where the two cores' parts meet.
  const auto middle = static_cast<std::size_t>(
      coopt::split_target(static_cast<std::int64_t>(header.size()), static_cast<std::int64_t>(whole.size())));

  struct Case {
    std::string name;
    std::string text;
  };
  std::vector<Case> cases = {
      {"valid", whole},
      {"no newline at the end", whole.substr(0, whole.size() - 1)},
      {"spaces after the end", whole + "  \n\n\t"},
      {"one value too few", header + whole.substr(header.size(), whole.rfind(' ') - header.size())},
      {"one value too many", whole + "1.5\n"},
      {"a header one row short", std::to_string(ROWS - 1) + whole.substr(whole.find(' '))},
      {"a header one row long", std::to_string(ROWS + 1) + whole.substr(whole.find(' '))},
  };
  // A fault placed just before the middle, at the middle and just after.
  for (std::size_t at : {middle - 3, middle, middle + 5}) {
    std::string bad = whole;
    bad[at] = 'x';
    cases.push_back({"a letter at " + std::to_string(at - middle), bad});
    std::string joined = whole;
    const std::size_t space = joined.find_first_of(" \t\r\n\v\f", at);
    joined[space] = '-';  // two numbers run together: "1-2"
    cases.push_back({"two numbers joined near " + std::to_string(at - middle), joined});
  }
  // A word longer than the split's window: no split, read in turn.
  {
    std::string long_word = whole;
    long_word.replace(middle, 0, std::string(100000, '7'));
    cases.push_back({"a word of 100000 digits at the middle", long_word});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.write("m.txt", c.text);
    Matrix<double> from_text;
    NumberScanner in{std::string_view(c.text)};
    const ReadStatus text_status = parse_paired_cost_matrix(in, from_text);
    Matrix<double> from_file;
    const ReadStatus file_status = read_paired_cost_matrix(from_file, path);
    ASSERT_EQ(file_status, text_status);
    // Streamed in pieces (vornish's modified matrix), with a cut a few
    // bytes before the faults at the middle, or every megabyte.
    for (const std::int64_t piece : {static_cast<std::int64_t>(middle - header.size() - 4), std::int64_t{1} << 20}) {
      SCOPED_TRACE("streamed in pieces of " + std::to_string(piece));
      int rows = -1;
      int next_row = 0;
      bool rows_agree = true;
      const ReadStatus streamed = stream_paired_cost_matrix(
          path, [&](int r, int columns) { rows = r; rows_agree &= columns == COLUMNS || text_status != ReadStatus::OK; },
          [&](int row, const double* values) {
            rows_agree &= row == next_row++;
            if (text_status == ReadStatus::OK) {
              rows_agree &= std::memcmp(values, from_text.m_matrix[row], sizeof(double) * COLUMNS) == 0;
            }
          },
          piece);
      ASSERT_EQ(streamed, text_status);
      EXPECT_TRUE(rows_agree);
      if (text_status == ReadStatus::OK) {
        EXPECT_EQ(rows, from_text.m_rows);
        EXPECT_EQ(next_row, from_text.m_rows);
      }
    }
    if (file_status != ReadStatus::OK) continue;
    ASSERT_EQ(from_file.m_rows, from_text.m_rows);
    ASSERT_EQ(from_file.m_columns, from_text.m_columns);
    for (int i = 0; i < from_text.m_rows; i++) {
      ASSERT_EQ(std::memcmp(from_file.m_matrix[i], from_text.m_matrix[i], sizeof(double) * from_text.m_columns), 0)
          << "row " << i;
    }
  }
}

// The cells whose text has more than 15 significant digits (from the first
// non-zero digit to the last) are marked, whichever core read them.
TEST(MatrixReader, MarksTheCellsOfLongTextsOnEveryCore) {
  constexpr int ROWS = 300;
  constexpr int COLUMNS = 1000;
  std::mt19937_64 random(11);
  std::string text = std::to_string(ROWS) + " " + std::to_string(COLUMNS) + "\n";
  std::vector<bool> long_text;
  for (int k = 0; k < ROWS * COLUMNS; k++) {
    char word[40];
    const int digits = 13 + static_cast<int>(random() % 5);  // 13 to 17
    std::snprintf(word, sizeof word, "%.*g", digits, std::ldexp(static_cast<double>(random() >> 11), -53));
    std::string w = word;
    if (random() % 8 == 0) w += "000";  // trailing zeros add no digit
    std::string mantissa = w.substr(0, w.find('e'));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    const std::size_t first = mantissa.find_first_not_of('0');
    const std::size_t last = mantissa.find_last_not_of('0');
    long_text.push_back(first != std::string::npos && last - first + 1 > 15);
    text += w + ((k + 1) % COLUMNS == 0 ? "\n" : " ");
  }
  ASSERT_GT(text.size(), std::size_t{4} << 20);  // split on two cores
  TempDir dir;
  const std::string path = dir.write("m.txt", text);
  for (const bool two_cores : {true, false}) {
    SCOPED_TRACE(two_cores ? "two cores" : "one core");
    Matrix<double> m;
    BinaryCells marked;
    const ReadStatus status = two_cores ? read_paired_cost_matrix(m, path, &marked)
                                        : read_paired_cost_matrix_on_one_core(m, path, &marked);
    ASSERT_EQ(status, ReadStatus::OK);
    for (std::size_t k = 0; k < long_text.size(); k++) ASSERT_EQ(marked.marked(k), long_text[k]) << "cell " << k;
  }
}

TEST(MatrixReader, HeaderBeyondTheFileIsRefusedBeforeAllocating) {
  // Forty thousand squared doubles would be 12.8 GB; the file holds four
  // values, so the reader must refuse it at once with its own message.
  EXPECT_EQ(matrix_message("40000 40000\n1 2 3 4\n"), "Error reading <path>");
  EXPECT_EQ(matrix_message("2147483647 2147483647\n1\n"), "Error reading <path>");
}

TEST(MatrixReader, MissingFileOrDirectory) {
  TempDir dir;
  Matrix<double> m;
  for (const std::string& path : {dir.file("absent.txt"), dir.file("")}) {
    EXPECT_EQ(read_paired_cost_matrix(m, path), ReadStatus::ERROR_READING);
    EXPECT_EQ(matrix_read_message(ReadStatus::ERROR_READING, path), "Error reading " + path);
  }
}

std::string alignment_message(const std::string& text, std::vector<int>* read = nullptr) {
  TempDir dir;
  const std::string path = dir.write("a.txt", text);
  std::vector<int> alignment = {9, 9, 9, 9, 9};
  const ReadStatus status = read_alignment_vector(alignment, path);
  if (status == ReadStatus::OK && read) *read = alignment;
  std::string message;
  if (status != ReadStatus::OK) {
    message = alignment_read_message(status, path);
    const auto at = message.find(path);
    if (at != std::string::npos) message.replace(at, path.size(), "<path>");
  }
  return message;
}

TEST(AlignmentReader, RefusesBadFilesWithTheirMessage) {
  const std::string unreadable = "Error reading <path>";
  const std::string not_positive = "<path> must have positive number of rows";
  const std::vector<ReaderCase> cases = {
      {"", unreadable},
      {"x\n1\n", unreadable},
      {"0\n\n", not_positive},
      {"0", not_positive},
      {"0\n", not_positive},
      {"-2\n5\n", not_positive},
      {"3\n1\n2", unreadable},
      {"3\n1\n2\n", unreadable},
      {"3\n1\nx\n2\n", unreadable},
      {"3\n1\n2\nx\n", unreadable},
      {"3", unreadable},
      {"3\n1\n2\n99999999999\n", unreadable},
      {"1000000\n1 2 3\n", unreadable},
      // Exactly the announced entries, each set off by white space.
      {"3\n2 0 1 4 5 junk", unreadable},
      {"2\n1\n0\n5\n", unreadable},
      {"2\n1.5\n0\n", unreadable},
      {"2.0\n1\n0\n", unreadable},
      {"2\n1-0\n", unreadable},
  };
  for (const auto& c : cases) EXPECT_EQ(alignment_message(c.text), c.message) << "text: " << c.text;
}

TEST(AlignmentReader, ReadsExactlyTheAnnouncedEntries) {
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"3\n2\n0\n1\n\n", {2, 0, 1}},
      {"3 2 0 1", {2, 0, 1}},
      {"3\n2 0 1\n\n\t \n", {2, 0, 1}},
      {"2\n-4\n99\n", {-4, 99}},  // entries are not range-tested here
      {"2\n1\n1\n", {1, 1}},
  };
  for (const auto& [text, want] : cases) {
    std::vector<int> got;
    EXPECT_EQ(alignment_message(text, &got), "") << text;
    EXPECT_EQ(got, want) << text;
  }
}

TEST(Writers, ProduceTheExactBytes) {
  TempDir dir;
  Matrix<double> m;
  m.resize(2, 3);
  const double values[2][3] = {{0, 1.5, -2}, {3.25, 12.5, 0.1}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) m(i, j) = values[i][j];
  ASSERT_TRUE(write_paired_cost_matrix(dir.file("m.txt"), m));
  EXPECT_EQ(slurp(dir.file("m.txt")),
            "2 3\n0.00000000000 1.50000000000 -2.00000000000 \n"
            "3.25000000000 12.50000000000 0.10000000000 \n");

  std::vector<int> alignment = {2, 0, 1};
  ASSERT_TRUE(write_alignment_vector(dir.file("a.txt"), alignment));
  EXPECT_EQ(slurp(dir.file("a.txt")), "3\n2\n0\n1\n\n");
  std::vector<int> none;
  ASSERT_TRUE(write_alignment_vector(dir.file("empty.txt"), none));
  EXPECT_EQ(slurp(dir.file("empty.txt")), "0\n\n");

  std::vector<std::set<int>> pairs = {{4, 1}, {}, {-1, 7}};
  ASSERT_TRUE(write_opt_pairs(dir.file("p.txt"), pairs, 5, 7));
  EXPECT_EQ(slurp(dir.file("p.txt")), "5 7\n1 4 \n\n-1 7 \n");
  std::vector<std::set<int>> no_sets;
  ASSERT_TRUE(write_opt_pairs(dir.file("p.txt"), no_sets, 5, 3));  // replaces, not appends
  EXPECT_EQ(slurp(dir.file("p.txt")), "5 3\n");
}

TEST(Writers, FixedElevenDecimalsLikeTheStream) {
  // Whatever the magnitude, the digits are those of a stream in fixed
  // notation with precision 11.
  const std::vector<double> values = {-0.000000000001, 0.000000000005, 0.000000000015,
                                      1e22, -1.7976931348623157e308, 4.9e-324,
                                      0.1 + 0.2, 123456789.123456789, -0.0, 2.5e-11};
  Matrix<double> m;
  m.resize(1, static_cast<int>(values.size()));
  std::ostringstream want;
  want << std::fixed;
  want.precision(11);
  want << 1 << ' ' << values.size() << '\n';
  for (std::size_t j = 0; j < values.size(); j++) {
    m(0, static_cast<int>(j)) = values[j];
    want << values[j] << ' ';
  }
  want << '\n';
  TempDir dir;
  ASSERT_TRUE(write_paired_cost_matrix(dir.file("m.txt"), m));
  const std::string written = slurp(dir.file("m.txt"));
  EXPECT_EQ(written, want.str());
  // A negative zero, and a negative value that rounds to zero, keep their
  // sign in what was written.
  std::istringstream tokens(written.substr(written.find('\n') + 1));
  std::vector<std::string> cells{std::istream_iterator<std::string>(tokens),
                                 std::istream_iterator<std::string>()};
  ASSERT_EQ(cells.size(), values.size());
  EXPECT_EQ(cells[0], "-0.00000000000");  // -0.000000000001
  EXPECT_EQ(cells[8], "-0.00000000000");  // -0.0
}

// Rows far wider than the writer's pieces, and values whose text crosses a
// piece's end: the same bytes as the stream, row after row.
TEST(Writers, RowsWiderThanAPieceLikeTheStream) {
  Matrix<double> m;
  m.resize(3, 9000);
  std::ostringstream want;
  want << std::fixed;
  want.precision(11);
  want << 3 << ' ' << 9000 << '\n';
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 9000; j++) {
      m(i, j) = (j % 7 == 0 ? 1e300 : 1.0) * (i * 9000 + j) / 3.0;
      want << m(i, j) << ' ';
    }
    want << '\n';
  }
  TempDir dir;
  ASSERT_TRUE(write_paired_cost_matrix(dir.file("m.txt"), m));
  EXPECT_EQ(slurp(dir.file("m.txt")), want.str());
}

// Matrices of a million cells and more are formatted on two cores, block
// by block; the bytes are those of the stream, in order, at every shape:
// blocks of many rows, of one row, and a last block that is cut short.
TEST(Writers, LargeMatricesOnTwoCoresLikeTheStream) {
  std::mt19937_64 random(3);
  for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{1100, 1000}, {3, 400000}}) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns));
    Matrix<double> m;
    m.resize(rows, columns);
    std::ostringstream want;
    want << std::fixed;
    want.precision(11);
    want << rows << ' ' << columns << '\n';
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) {
        // Mostly small reduced costs, now and then a long one.
        const double value = random() % 1000 == 0 ? std::ldexp(static_cast<double>(random() >> 11), 900)
                                                  : std::ldexp(static_cast<double>(random() >> 11), -50);
        m(i, j) = value;
        want << value << ' ';
      }
      want << '\n';
    }
    TempDir dir;
    ASSERT_TRUE(write_paired_cost_matrix(dir.file("m.txt"), m));
    EXPECT_TRUE(slurp(dir.file("m.txt")) == want.str());
  }
}

TEST(Writers, RoundTripKeepsValuesToElevenDecimals) {
  Matrix<double> m;
  m.resize(3, 4);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) m(i, j) = (i * 4 + j) * 0.37 - 1.1;
  TempDir dir;
  ASSERT_TRUE(write_paired_cost_matrix(dir.file("m.txt"), m));
  Matrix<double> back;
  ASSERT_EQ(read_paired_cost_matrix(back, dir.file("m.txt")), ReadStatus::OK);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(back(i, j), m(i, j), 5e-12);

  std::vector<int> alignment = {3, 1, 0};
  ASSERT_TRUE(write_alignment_vector(dir.file("a.txt"), alignment));
  std::vector<int> read;
  ASSERT_EQ(read_alignment_vector(read, dir.file("a.txt")), ReadStatus::OK);
  EXPECT_EQ(read, alignment);
}

TEST(Writers, FailureLeavesNothingBehindAndKeepsTheOldFile) {
  TempDir dir;
  std::vector<int> alignment = {0};
  EXPECT_FALSE(write_alignment_vector(dir.file("missing/a.txt"), alignment));
  mkdir(dir.file("is_a_dir").c_str(), 0755);
  EXPECT_FALSE(write_alignment_vector(dir.file("is_a_dir"), alignment));

  dir.write("old.txt", "precious");
  OutputFile out(dir.file("old.txt"));
  ASSERT_TRUE(out.open());
  out.write("half of a new file");
  EXPECT_EQ(slurp(dir.file("old.txt")), "precious");  // untouched until commit
  out.discard();
  EXPECT_EQ(slurp(dir.file("old.txt")), "precious");
  EXPECT_EQ(dir.names().size(), 2u);  // old.txt and is_a_dir, no temporary file
}

TEST(Writers, NewFilesGetTheUsualPermissions) {
  TempDir dir;
  const mode_t old_mask = umask(022);
  std::vector<int> alignment = {0};
  ASSERT_TRUE(write_alignment_vector(dir.file("a.txt"), alignment));
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(stat(dir.file("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace

namespace {

TEST(FixedFormat, MatchesPrintfOnDoublesOfEveryMagnitude) {
  std::mt19937_64 random(3);
  std::vector<double> values = {0.0, -0.0, 0.5e-11, 1.5e-11, 2.5e-11, 0.000000000005, 1e-300,
                                -1e-300, 4.9e-324, 1.0, -1.0, 0.1, 123.456, 1e15, 1e19,
                                18446744073709551615.0, 18446744073709551616.0, 1e300,
                                -1.7976931348623157e308, 999999999999.99999999999};
  for (int k = 0; k < 200000; k++) {
    std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isnan(x)) continue;
    values.push_back(x);
    // Decimal-looking values, where ties of the 12th decimal are common.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) /
                     std::pow(10.0, static_cast<double>(random() % 16)));
  }
  for (double x : values) {
    char want[400];
    std::snprintf(want, sizeof want, "%.11f", x);
    char got[400];
    *format_fixed11(got, x) = '\0';
    ASSERT_STREQ(got, want) << "bits of " << x;
  }
}

// The classes of doubles where fixed notation goes wrong most easily, each
// with its neighbours and its negative: ties of the 12th decimal (exactly
// the odd multiples of 2^-12, whatever the whole part), binary fractions
// finer than 10^-11, fractions that round up into the whole part, powers
// of ten, half a unit and less, subnormals, and the edges of 2^53 and 2^64.
TEST(FixedFormat, MatchesPrintfOnTiesAndEdges) {
  std::mt19937_64 random(17);
  const auto odd = [&](int bits) { return static_cast<double>((random() >> (64 - bits)) | 1); };
  const std::vector<std::function<double()>> classes = {
      [&] { return std::ldexp(odd(1 + static_cast<int>(random() % 53)), -12); },
      [&] { return std::ldexp(odd(53), -12 - static_cast<int>(random() % 70)); },
      [&] { return static_cast<double>(random() % 1000) + 1 - std::ldexp(1.0, -static_cast<int>(random() % 30) - 37); },
      [&] { return std::pow(10.0, static_cast<double>(static_cast<int>(random() % 40) - 20)); },
      [&] { return std::ldexp(static_cast<double>(random() % 2048), -1 - static_cast<int>(random() % 1074)); },
      [&] { return std::bit_cast<double>(random() >> 12); },  // subnormals
      [&] { return std::ldexp(odd(53), static_cast<int>(random() % 14) - 1); },  // 2^52 to 2^65
  };
  std::vector<double> values = {5e-12, 4.9999999999999995e-12, 0.999999999995, 18446744073709549568.0,
                                18446744073709551616.0, 9007199254740992.0, 4503599627370495.5};
  for (const auto& next : classes) {
    for (int k = 0; k < 20000; k++) values.push_back(next());
  }
  for (std::size_t k = 0, n = values.size(); k < n; k++) {
    values.push_back(std::nextafter(values[k], 0.0));
    values.push_back(std::nextafter(values[k], HUGE_VAL));
  }
  for (std::size_t k = 0, n = values.size(); k < n; k++) values.push_back(-values[k]);
  for (double x : values) {
    char want[400];
    std::snprintf(want, sizeof want, "%.11f", x);
    char got[401];
    std::memset(got, '#', sizeof got);
    char* const end = format_fixed11(got, x);
    // Nothing is written past the number: a writer may have put more there.
    ASSERT_EQ(std::string(end, got + sizeof got), std::string(got + sizeof got - end, '#'));
    *end = '\0';
    ASSERT_STREQ(got, want) << "bits of " << std::hexfloat << x;
  }
}

// The reader refuses a header announcing more values than the rest of the
// file could hold, counting two characters for every value after the first
// (white space, or a sign or point that starts it). Files packed exactly that
// tightly are still read.
TEST(MatrixReader, TightestPackingIsReadOneValueMoreIsNot) {
  const std::vector<ReaderCase> cases = {
      {"2 2\n1 2 3 4", ""},
      {"2 2 .5 .5 .5 .5", ""},
      {"1 3 7 +8 -9", ""},
      {"2 2\n1-2-3-4", "Error reading <path>"},
      {"2 3\n1 2 3 4 5", "Error reading <path>"},
      {"3 3 1 2 3 4", "Error reading <path>"},
  };
  for (const auto& c : cases) EXPECT_EQ(matrix_message(c.text), c.message) << "text: " << c.text;
}

}  // namespace
