// The exact scaling against its cell-by-cell model (model/cell_by_cell_scaling.h)
// on generated matrices of every kind of cost and their mixes: the same
// nullopt, width, exponents and values, for both widths asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/cost_kinds.h"
#include "support/int128_text.h"
#include "exact_costs.h"
#include "matrix.h"
#include "model/cell_by_cell_scaling.h"

using coopt::Matrix;

namespace {

using Random = std::mt19937_64;

// The upper end is left out: values lie in [lo, hi). The distribution is built anew on each call,
// so nothing but the generator's state carries over from one draw to the next.
double uniform(Random& random, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(random);
}
// Both ends are included, unlike in uniform, and lo must not exceed hi. integer(r, 0, 1) is
// therefore a coin toss, and an index into a vector needs size - 1 as its upper end.
std::int64_t integer(Random& random, std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
}

// k / 10^places for a whole k: the double a file holding that decimal reads
// as (one correctly rounded division of exact operands).
double decimal(std::int64_t k, int places) { return static_cast<double>(k) / std::pow(10.0, places); }

// Kinds of costs (cost_kinds.h); each matrix draws from one kind or a mix of a few.
const std::vector<coopt::CostKind> kKinds = coopt::cost_kinds({
    "integers 0-99", "integers 0-99999", "integers -5000..5000", "multiples of 1000", "integers near 2^56",
    "integers of 16-18 digits", "tenths -99.9..99.9", "hundredths 0-99.99", "thousandths -99.999..99.999",
    "quarters -10..10", "steps of 5e-5", "multiples of 2^-38 below 4", "multiples of 1e-12 below 1e-6",
    "1e12 plus hundredths", "1e12 plus eighths", "15 digits", "reals", "17-digit reals, signed and scaled",
    "beside powers of ten", "tiny", "subnormal", "huge", "huge decimals", "plus and minus zero", "not finite",
});

// Text of the top left corner of the matrix for failure messages, at most 4 rows of 8 cells, since
// some tests build thousands of rows. The last cell of a 5-row matrix is therefore not shown.
std::string describe(const Matrix<double>& m) {
  std::string s;
  char buffer[40];
  for (int i = 0; i < m.m_rows && i < 4; i++) {
    for (int j = 0; j < m.m_columns && j < 8; j++) {
      // 17 significant digits identify a double uniquely, so a printed cell can be pasted back as
      // the same value. The longest such text, with sign, point and a three-digit exponent, fits
      // well within 40 characters.
      std::snprintf(buffer, sizeof buffer, "%.17g ", m.m_matrix[i][j]);
      s += buffer;
    }
    s += "| ";
  }
  return s;
}

void expect_same_scaling(const Matrix<double>& costs, coopt::Width widest, const std::string& what,
                         const coopt::BinaryCells& marked = {}) {
  const std::optional<coopt::ScaledCosts> expected = model::scale_to_integers(costs, widest, marked);
  const std::optional<coopt::ScaledCosts> actual = coopt::scale_to_integers(costs, widest, marked);
  const std::string trace = what + (widest == coopt::Width::int64    ? " (int64 only): "
                                    : widest == coopt::Width::int128 ? " (int128 at most): "
                                                                     : ": ") +
                            std::to_string(costs.m_rows) + " x " + std::to_string(costs.m_columns) +
                            " " + describe(costs);
  ASSERT_EQ(actual.has_value(), expected.has_value()) << trace;
  if (!expected) return;
  ASSERT_EQ(actual->width, expected->width) << trace;
  ASSERT_EQ(actual->decimal_exponent, expected->decimal_exponent) << trace;
  ASSERT_EQ(actual->binary_exponent, expected->binary_exponent) << trace;
  ASSERT_EQ(actual->rows, expected->rows) << trace;
  ASSERT_EQ(actual->columns, expected->columns) << trace;
  ASSERT_EQ(actual->values64, expected->values64) << trace;
  ASSERT_EQ(actual->values128.size(), expected->values128.size()) << trace;
  for (std::size_t k = 0; k < expected->values128.size(); k++) {
    ASSERT_TRUE(actual->values128[k] == expected->values128[k])
        << trace << " cell " << k << ": " << text(actual->values128[k]) << " instead of "
        << text(expected->values128[k]);
  }
  ASSERT_TRUE(actual->values256 == expected->values256) << trace;
  ASSERT_TRUE(actual->values1024 == expected->values1024) << trace;
  ASSERT_TRUE(actual->values3072 == expected->values3072) << trace;
}

// Every width the caller may ask for: all, 128 bits at most, 64 only.
void expect_same_scaling(const Matrix<double>& costs, const std::string& what,
                         const coopt::BinaryCells& marked = {}) {
  for (const coopt::Width widest : {coopt::Width::int3072, coopt::Width::int128, coopt::Width::int64}) {
    expect_same_scaling(costs, widest, what, marked);
  }
}

// Calls cell exactly once for each position, row by row and left to right. Callers that draw from
// a generator inside cell rely on this order: another one would give different matrices for the
// same seed.
Matrix<double> matrix_from(int rows, int columns, const std::function<double(int, int)>& cell) {
  Matrix<double> m;
  m.resize(rows, columns);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) m.m_matrix[i][j] = cell(i, j);
  return m;
}

TEST(ExactScaling, AgreesWithTheCellByCellModelOnEveryKindAndMix) {
  Random random(2024);
  const int kinds = static_cast<int>(kKinds.size());
  for (int trial = 0; trial < 12000; trial++) {
    const int rows = static_cast<int>(integer(random, 1, 5));
    const int columns = static_cast<int>(integer(random, rows, 8));
    // One kind, two or three kinds mixed; now and then one cell of another
    // kind at the very end, where the one-pass ways have already written
    // everything else.
    std::vector<int> mix = {static_cast<int>(integer(random, 0, kinds - 1))};
    const int extra = trial % 3;
    for (int e = 0; e < extra; e++) mix.push_back(static_cast<int>(integer(random, 0, kinds - 1)));
    const bool odd_last = trial % 7 == 0;
    const int last_kind = static_cast<int>(integer(random, 0, kinds - 1));
    std::string what;
    for (const int k : mix) what += std::string(kKinds[k].name) + " + ";
    if (odd_last) what += "last cell " + std::string(kKinds[last_kind].name);
    const Matrix<double> costs = matrix_from(rows, columns, [&](int i, int j) {
      if (odd_last && i == rows - 1 && j == columns - 1) return kKinds[last_kind].draw(random);
      const int k = mix[static_cast<std::size_t>(integer(random, 0, static_cast<int>(mix.size()) - 1))];
      return kKinds[k].draw(random);
    });
    // A file's reader marks the cells of long texts (a 17-digit real that
    // reads as 0.1 stands for the double's binary value): now and then some
    // cells, the largest among them at times.
    coopt::BinaryCells marked;
    if (trial % 4 == 1) {
      for (int cell = 0; cell < rows * columns; cell++) {
        if (integer(random, 0, 2) == 0) marked.mark(static_cast<std::uint64_t>(cell));
      }
      what += " (some cells marked)";
    }
    expect_same_scaling(costs, what, marked);
    if (HasFatalFailure()) return;
  }
}

// Orders that make the one-pass ways change course: integers before the
// first decimal, places growing from cell to cell, a large N before many
// places, and a cost no decimal way takes after many that it does.
TEST(ExactScaling, AgreesWithTheModelWhenTheWayChangesMidway) {
  // Each list becomes a matrix of one row, so the order written here is the column order. In
  // "places growing" the cells need 0, 1, 2, 3, 4 and 5 decimal places in turn.
  const std::vector<std::pair<const char*, std::vector<double>>> cases = {
      {"integers, then hundredths", {3, 4, 5, 6, 7, 8, 0.25, 1.5}},
      {"large integers, then a half", {1e15, 3e15, 2, 0.5}},
      {"places growing", {1, 0.5, 0.25, 0.125, 0.0625, 3.03125}},
      {"places growing past 10^15", {123456789012.5, 0.001}},
      {"decimals, then a 17-digit real", {0.5, 0.25, 0.1, 0.30000000000000004}},
      {"decimals, then 1e-300", {0.5, 0.25, 1e-300, 7}},
      {"decimals, then infinity", {0.5, 0.25, std::numeric_limits<double>::infinity(), 7}},
      {"decimals, then NaN", {0.5, std::numeric_limits<double>::quiet_NaN(), 0.25, 7}},
      {"common factor 10^3 * 2^4", {16000, 48000, 0.5, 1.5e5}},
      {"negative hundredths with a common 5", {-0.05, -0.15, 0.25, -1.35}},
      {"minus zero and hundredths", {-0.0, 0.01, -0.0, 0.02}},
      {"fifteen digits below and above 1", {0.123456789012345, 12345678901234.5, 1}},
      {"1e22 and a tenth", {1e22, 0.1}},
      {"integers past 2^53 beside a half", {9007199254740994.0, 0.5}},
      {"22 places, the most one division tests", {1e-22, 3e-22, 0.5}},
      {"23 places", {1e-23, 3e-22, 0.5}},
  };
  for (const auto& [name, values] : cases) {
    const Matrix<double> costs =
        matrix_from(1, static_cast<int>(values.size()), [&](int, int j) { return values[static_cast<std::size_t>(j)]; });
    expect_same_scaling(costs, name);
  }
}

// The width turns on X * 2 * max(rows + 1, 32): tall matrices of decimals
// near 10^15 cross the 64-bit bound, 17-digit reals need 128 bits, and 1e-12
// beside 1e15 sits close to it.
TEST(ExactScaling, AgreesWithTheModelAroundTheWidthBounds) {
  Random random(99);
  const std::vector<coopt::CostKind> fills = coopt::cost_kinds(
      {"hundredths of 15 digits", "hundredths below 2^47", "halves to 2^50", "reals", "1e-12 steps up to 1e3"});
  for (const int rows : {31, 32, 1000, 2047, 2048, 2400, 5000}) {
    for (const coopt::CostKind& kind : fills) {
      const Matrix<double> costs = coopt::generate(kind, rows, 2, random);
      expect_same_scaling(costs, kind.name + " in " + std::to_string(rows) + " rows");
    }
  }
}

// X exactly at each bound and one step past it, through each way: one row
// (F = 64: 64 bits hold X <= 2^56, 128 bits X <= 2^120, 256 bits X <= 2^248,
// 1024 bits X <= 2^1016) for costs only the
// cell-by-cell way takes, 2400 rows (F = 4802) for hundredths.
TEST(ExactScaling, AgreesWithTheModelOnTheWidthBounds) {
  // The largest N with 4802 * N <= 2^62, rounded down to 960367767269343. It is below 2^53, so the
  // trip through double and back to an integer loses nothing, and adding 1 really lands one past
  // the bound.
  const double limit64_in_2400_rows = static_cast<double>((static_cast<unsigned __int128>(1) << 62) / 4802);
  struct Bound {
    const char* name;
    int rows;
    // Despite the name, these are the cells of the first row from left to right; their number sets
    // the column count.
    std::vector<double> first_column;  // the other cells hold 0.01
  };
  // With 2^-6 in the row the scale is 2^6, so 2^50 becomes 2^56, and 2^56 * 64 = 2^62 just fits.
  // In the larger pairs the added term is one step of the double: 2^62 at 2^114 and 2^190 at
  // 2^242.
  const std::vector<Bound> bounds = {
      {"2^50 beside 2^-6: X == 2^56", 1, {std::ldexp(1.0, 50), std::ldexp(1.0, -6)}},
      {"2^50 + 1 beside 2^-6: X past 2^56", 1, {std::ldexp(1.0, 50) + 1, std::ldexp(1.0, -6)}},
      {"2^114 beside 2^-6: X == 2^120", 1, {std::ldexp(1.0, 114), std::ldexp(1.0, -6)}},
      {"2^114 + 2^62 beside 2^-6: X past 2^120", 1,
       {std::ldexp(1.0, 114) + std::ldexp(1.0, 62), std::ldexp(1.0, -6)}},
      {"hundredths with N == the 64-bit bound", 2400, {decimal(static_cast<std::int64_t>(limit64_in_2400_rows), 2)}},
      {"hundredths with N one past it", 2400, {decimal(static_cast<std::int64_t>(limit64_in_2400_rows) + 1, 2)}},
      {"2^242 beside 2^-6: X == 2^248", 1, {std::ldexp(1.0, 242), std::ldexp(1.0, -6)}},
      {"2^242 + 2^190 beside 2^-6: X past 2^248", 1,
       {std::ldexp(1.0, 242) + std::ldexp(1.0, 190), std::ldexp(1.0, -6)}},
      {"2^1009 beside 2^-7: X == 2^1016", 1, {std::ldexp(1.0, 1009), std::ldexp(1.0, -7)}},
      {"1e300 beside the least subnormal", 1, {1e300, 5e-324}},
      {"1e300 beside a decimal near the least subnormal", 1, {1e300, 5e-324, 1e-320}},
  };
  for (const Bound& b : bounds) {
    const int columns = static_cast<int>(b.first_column.size());
    const Matrix<double> costs = matrix_from(b.rows, columns, [&](int i, int j) {
      // In the 2400-row cases 0.01 scales to 1, so no common factor can shrink the first cell and
      // its count of hundredths remains X. The one-row cases never reach this value.
      return i == 0 ? b.first_column[static_cast<std::size_t>(j)] : 0.01;
    });
    expect_same_scaling(costs, b.name);
  }
}

// Matrices of a million cells and more are scanned and written in two
// parts on two cores: what decides the scale must come out as the model's
// when it lies in one part only (the largest, the least exponents, a mark,
// a cost that is not finite), when the parts' largest is the same magnitude
// with and without a mark, and on the rows about the split.
TEST(ExactScaling, AgreesWithTheModelOnMatricesLargeEnoughForTwoCores) {
  Random random(31);
  const int rows = 1030;
  const int columns = 1031;  // odd: rows start in the middle of a word of bits
  const auto reals = [&](int, int) { return uniform(random, 0.0, 1.0); };
  const auto in_last_rows = [&](int i) { return i >= rows - 3; };
  struct Case {
    const char* name;
    std::function<double(int, int)> cell;
    std::vector<int> marked_rows = {};
  };
  const std::vector<Case> cases = {
      {"17-digit reals", reals},
      {"thousandths, a 17-digit real in the last row",
       [&](int i, int j) { return in_last_rows(i) && j == 7 ? 0.30000000000000004 : decimal(integer(random, 0, 99999), 3); }},
      {"tenths, the largest and a finer grid in the last rows",
       [&](int i, int j) {
         return in_last_rows(i) && j == 0 ? 1e6 + 0.125 : decimal(integer(random, -9999, 9999), 1);
       }},
      {"reals, the largest in both parts, marked in the second only",
       [&](int i, int j) { return j == 3 && (i == 5 || i == rows - 1) ? 7.1 : uniform(random, 0.0, 1.0); },
       {rows - 1}},
      {"reals, rows about the split marked", reals, {510, 511, 512, 513, 514}},
      {"reals, a NaN in the last row",
       [&](int i, int j) { return i == rows - 1 && j == 9 ? std::numeric_limits<double>::quiet_NaN() : uniform(random, 0.0, 1.0); }},
      {"reals beside 1e9 sentinels",
       [&](int, int) { return integer(random, 0, 99) == 0 ? 1e9 : uniform(random, 0.0, 1.0); }},
  };
  for (const Case& c : cases) {
    const Matrix<double> costs = matrix_from(rows, columns, c.cell);
    coopt::BinaryCells marked;
    for (const int row : c.marked_rows) {
      for (int j = 0; j < columns; j++) marked.mark(static_cast<std::uint64_t>(row) * columns + static_cast<std::uint64_t>(j));
    }
    expect_same_scaling(costs, c.name, marked);
    if (HasFatalFailure()) return;
  }
}

// A wide scaled value in a message: exact below 2^127, else the nearest
// long double.
template <class T>
std::string shown(const T& x) {
  if constexpr (std::is_same_v<T, __int128>) {
    return text(x);
  } else {
    return std::to_string(static_cast<long double>(x));
  }
}

// Every cell of rows (rows x columns) as want holds it, read a row at a
// time and one by one, and the largest magnitude among them.
template <class T>
void expect_rows_alike(const coopt::CostRows<T>& held, const T* want, int rows, int columns) {
  std::vector<T> scratch(static_cast<std::size_t>(columns));
  T largest(0);
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  for (std::size_t k = 0; k < cells; k++) largest = std::max(largest, want[k] < T(0) ? T(-want[k]) : want[k]);
  EXPECT_TRUE(held.largest_magnitude(rows, columns) == largest) << shown(largest);
  for (int i = 0; i < rows; i++) {
    const T* row = held.row(i, columns, scratch.data());
    const T* wanted_row = want + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
    for (int j = 0; j < columns; j++) {
      ASSERT_TRUE(row[j] == wanted_row[j]) << "row " << i << " column " << j << ": " << shown(row[j]) << " for "
                                           << shown(wanted_row[j]);
      ASSERT_TRUE(held.at(i, j, columns) == wanted_row[j]) << "cell " << i << ", " << j;
    }
  }
}

struct ConsumingCase {
  const char* name;
  int rows;
  int columns;
  std::function<double(int, int)> cell;
  coopt::BinaryCells marked = {};  // as a reader marks long texts
  // Held as their doubles (128- or 256-bit costs, nearly all binary values).
  bool as_doubles = false;
};

// The case's costs scaled consuming them alike to scaling them kept.
void expect_consumed_alike(const ConsumingCase& c) {
  SCOPED_TRACE(c.name);
  const Matrix<double> kept = matrix_from(c.rows, c.columns, c.cell);
  const std::optional<coopt::ScaledCosts> expected = coopt::scale_to_integers(kept, coopt::Width::int3072, c.marked);
  ASSERT_TRUE(expected.has_value());
  Matrix<double> costs = kept;
  int hooked = 0;
  bool hook_saw_the_costs = true;
  const coopt::ScaledCosts actual = coopt::scale_consuming(costs, c.marked, [&](const Matrix<double>& seen, coopt::Width) {
    hooked++;
    for (int i = 0; i < c.rows; i++) {
      hook_saw_the_costs &= std::memcmp(seen.m_matrix[i], kept.m_matrix[i], sizeof(double) * c.columns) == 0;
    }
  });
  EXPECT_EQ(costs.m_matrix, nullptr);
  EXPECT_EQ(hooked, expected->width > coopt::Width::int64 ? 1 : 0);
  EXPECT_TRUE(hook_saw_the_costs);
  ASSERT_EQ(actual.width, expected->width);
  EXPECT_EQ(actual.decimal_exponent, expected->decimal_exponent);
  EXPECT_EQ(actual.binary_exponent, expected->binary_exponent);
  EXPECT_EQ(actual.values64, expected->values64);
  EXPECT_EQ(actual.held_as_doubles(), c.as_doubles);
  EXPECT_EQ(actual.values128.empty(), c.as_doubles || expected->width != coopt::Width::int128);
  EXPECT_EQ(actual.values256.empty(), c.as_doubles || expected->width != coopt::Width::int256);
  EXPECT_EQ(actual.values1024, expected->values1024);
  if (expected->width != coopt::Width::int128 && expected->width != coopt::Width::int256) return;
  actual.visit_rows([&](const auto& rows) {
    using Value = typename std::remove_cvref_t<decltype(rows)>::Value;
    if constexpr (std::is_same_v<Value, __int128>) {
      ASSERT_EQ(expected->width, coopt::Width::int128);
      expect_rows_alike(rows, expected->values128.data(), c.rows, c.columns);
    } else if constexpr (std::is_same_v<Value, coopt::Int256>) {
      ASSERT_EQ(expected->width, coopt::Width::int256);
      expect_rows_alike(rows, expected->values256.data(), c.rows, c.columns);
    } else {
      ADD_FAILURE() << "costs visited at another width";
    }
  });
}

}  // namespace

// Scaling that uses the costs up gives their rows back while it writes
// (matrices of a few megabytes, so that pages do go), and must give what
// scaling a kept matrix gives: also when a way gives up after rows went
// and the next way reads them again, restored. The hook sees every cost
// in place, once, and only for costs wider than 64 bits.
TEST(ExactScaling, ConsumingTheCostsScalesThemAlike) {
  Random random(5);
  const double limit64_in_2400_rows = static_cast<double>((static_cast<unsigned __int128>(1) << 62) / 4802);
  const auto last = [](int rows, int columns, int i, int j) { return i == rows - 1 && j == columns - 1; };
  coopt::BinaryCells last_marked;
  last_marked.mark(400 * 1000 - 1);
  coopt::BinaryCells all_marked;
  for (std::uint64_t k = 0; k < 400 * 1000; k++) all_marked.mark(k);
  const std::vector<ConsumingCase> cases = {
      {"integers", 400, 1000, [&](int, int) { return static_cast<double>(integer(random, 0, 99999)); }},
      {"hundredths", 400, 1000, [&](int, int) { return decimal(integer(random, 0, 9999), 2); }},
      {"integers, then a 17-digit real in the last cell", 400, 1000,
       [&](int i, int j) { return last(400, 1000, i, j) ? 0.30000000000000004 : static_cast<double>(integer(random, 0, 99)); }},
      {"hundredths, then a 17-digit real in the last cell", 400, 1000,
       [&](int i, int j) { return last(400, 1000, i, j) ? 0.30000000000000004 : decimal(integer(random, -999, 999), 2); }},
      {"hundredths, the last one past the 64-bit bound", 2400, 150,
       [&](int i, int j) {
         return last(2400, 150, i, j) ? decimal(static_cast<std::int64_t>(limit64_in_2400_rows) + 1, 2) : 0.01;
       }},
      {"17-digit reals", 400, 1000, [&](int, int) { return uniform(random, 0.0, 1.0); }, {}, true},
      {"integers, then a cell marked binary in the last row", 400, 1000,
       [&](int i, int j) { return last(400, 1000, i, j) ? 0.5 + std::ldexp(1.0, -40) : static_cast<double>(integer(random, 0, 99)); },
       last_marked},
      // Held as their doubles: the scaled values derived from them, the
      // short decimals among them listed apart.
      {"signed 17-digit reals, zeros of both signs, a few short decimals", 400, 1001,
       [&](int i, int j) {
         const int pick = static_cast<int>(integer(random, 0, 99));
         return pick < 3 ? (pick == 0 ? 0.0 : pick == 1 ? -0.0 : decimal(integer(random, -99999, 99999), 5))
                         : uniform(random, -1.0, 1.0) * (i == j ? 64.0 : 1.0);
       },
       {}, true},
      {"17-digit reals beside decimals of 19 places (a scale of 5^19)", 400, 1000,
       [&](int, int j) { return j % 50 == 0 ? decimal(integer(random, 1, 9999), 19) : uniform(random, 0.0, 1.0); },
       {}, true},
      {"17-digit reals, the largest of them a short decimal", 400, 1000,
       [&](int i, int j) { return i == 7 && j == 9 ? -99.25 : uniform(random, -1.0, 1.0); }, {}, true},
      {"reals marked binary whatever their shortest text", 400, 1000,
       [&](int, int) { return decimal(integer(random, 1, 999), 3) + std::ldexp(1.0, -30); }, all_marked,
       true},
      {"signed reals and a few decimals, a matrix of a million cells", 1030, 1031,
       [&](int, int j) { return j % 100 == 0 ? decimal(integer(random, -999, 999), 3) : uniform(random, 0.0, 1.0) * (j % 2 ? -1 : 1); },
       {}, true},
      // 256 bits (a real's ulp of 2^-70 beside 1e15, or a tiny real beside
      // reals near 64): still held as doubles, shifts past whole limbs.
      {"17-digit reals beside 1e15 sentinels of both signs: 256 bits", 400, 1000,
       [&](int, int) {
         const int pick = static_cast<int>(integer(random, 0, 99));
         return pick == 0 ? 1e15 : pick == 1 ? -1e15 : uniform(random, 0.0, 1.0);
       },
       {}, true},
      {"signed reals near 64, zeros, decimals of 5 places and a tiny real: 256 bits", 400, 1001,
       [&](int i, int j) {
         if (i == 3 && j == 5) return 1.2345678901234567e-30;
         const int pick = static_cast<int>(integer(random, 0, 99));
         return pick < 3 ? (pick == 0 ? 0.0 : pick == 1 ? -0.0 : decimal(integer(random, -99999, 99999), 5))
                         : uniform(random, -64.0, 64.0);
       },
       {}, true},
      {"reals with a decimal in every fourth cell beside 1e15: stored in 256 bits", 400, 1000,
       [&](int i, int j) {
         return i == j ? 1e15 : j % 4 == 0 ? decimal(integer(random, 0, 999), 3) : uniform(random, 0.0, 1.0);
       }},
      {"reals with a decimal in every fourth cell: stored", 400, 1000,
       [&](int, int j) { return j % 4 == 0 ? decimal(integer(random, 0, 999), 3) : uniform(random, 0.0, 1.0); }},
  };
  for (const ConsumingCase& c : cases) {
    expect_consumed_alike(c);
    if (HasFatalFailure()) return;
  }
}
