// The exact engine: scaling doubles to integers, the shortest path solver
// with its certificate, and every optimal pair from the zero graph, against
// brute-force enumeration.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/int128_text.h"
#include "exact_costs.h"
#include "exact_pairs.h"
#include "matrix.h"
#include "path_scan.h"
#include "shortest_path_solver.h"

using coopt::Matrix;

namespace {

using ::text;  // beside the overload for lists below

using Int128 = __int128;
using Grid = std::vector<std::vector<std::int64_t>>;

// Takes values row by row: cell (i, j) is values[i * columns + j], so in a matrix with 3 columns
// cell (1, 2) is values[5]. The list must hold at least rows * columns numbers, for the index is
// not checked here.
Matrix<double> matrix_of(int rows, int columns, const std::vector<double>& values) {
  Matrix<double> m;
  m.resize(rows, columns);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) m(i, j) = values[static_cast<std::size_t>(i * columns + j)];
  return m;
}

// Scaled cost (i, j) of a matrix held in at most 128 bits.
Int128 cell(const coopt::ScaledCosts& s, int i, int j) {
  // visit hands the lambda a pointer to the values in whichever width s holds, so the body is
  // compiled once for each width. The return type is spelled out so that both branches below give
  // an Int128, the plain 0 included.
  return s.visit([&](const auto* values) -> Int128 {
    using T = std::remove_cv_t<std::remove_pointer_t<decltype(values)>>;
    const T x = values[static_cast<std::size_t>(i) * static_cast<std::size_t>(s.columns) +
                       static_cast<std::size_t>(j)];
    // The choice is made at compile time because the cast to Int128 below must not be compiled for
    // the wide integer types. At run time a wide matrix records a failure and yields 0, and the
    // calling test goes on.
    if constexpr (coopt::is_wide_integer<T>::value) {
      ADD_FAILURE() << "scaled wider than 128 bits";
      return 0;
    } else {
      return static_cast<Int128>(x);
    }
  });
}

// Lists the cells row by row, the order in which ScaleCase::scaled is written, so the two lists
// can be compared position by position. It goes through cell, so it too is limited to 128 bits.
std::vector<Int128> scaled_values(const coopt::ScaledCosts& s) {
  std::vector<Int128> out;
  for (int i = 0; i < s.rows; i++)
    for (int j = 0; j < s.columns; j++) out.push_back(cell(s, i, j));
  return out;
}

// The overload for lists: a space follows each number, so {1, 3} becomes "1 3 ". Tests compare
// these strings rather than the lists, so that a failure shows the 128-bit numbers in decimal.
std::string text(const std::vector<Int128>& xs) {
  std::string s;
  for (const Int128 x : xs) s += text(x) + " ";
  return s;
}

// ---------------------------------------------------------------- scaling

struct ScaleCase {
  // Shown through SCOPED_TRACE when a check of this case fails.
  const char* name;
  int rows;
  int columns;
  // Row by row, rows * columns of them, as matrix_of reads them.
  std::vector<double> costs;
  // Where this is false the test ends after finding no result, so the fields below it are only
  // fillers in that case.
  bool representable;
  coopt::Width width;
  // Together with binary_exponent this fixes the scale: scaled = cost * 10^decimal_exponent *
  // 2^binary_exponent. It may be negative: with -20, 5e23 becomes 5000.
  int decimal_exponent;
  // The power of two in the scale: with 2, the cost 1.25 becomes 1.25 * 4 = 5. In this table at
  // most one of the two exponents differs from 0.
  int binary_exponent;
  std::vector<Int128> scaled;
};

const Int128 kTenTo20 = static_cast<Int128>(100000000000000000LL) * 1000;

// The expected scale is the smallest that makes the row whole without losing a digit. For -0.5,
// 1.25 and -3 a factor of 4 gives -2, 5 and -12, where decimal places would need a factor of 100.
// 0.1 + 0.2 is not the double 0.3 and prints with 17 digits, so it is taken as 1351079888211149 /
// 2^52, which turns its neighbour 0.5 into 2^51.
const std::vector<ScaleCase> kScaleCases = {
    {"typed decimals are decimals", 2, 2, {0.1, 0.3, 0.3, 0.1}, true, coopt::Width::int64, 1, 0,
     {1, 3, 3, 1}},
    {"thirteen digits", 1, 3, {1, 1.000000000001, 1}, true, coopt::Width::int64, 12, 0,
     {1000000000000, 1000000000001, 1000000000000}},
    {"tiny decimals share 10^-12", 1, 3, {1e-12, 2e-12, 1e-12}, true, coopt::Width::int64, 12,
     0, {1, 2, 1}},
    {"integers times 2^-38 are binary", 1, 3,
     {std::ldexp(3.0, -38), std::ldexp(5.0, -38), std::ldexp(1.0, -37)}, true,
     coopt::Width::int64, 0, 38, {3, 5, 2}},
    {"seventeen digits are binary", 1, 2, {0.1 + 0.2, 0.5}, true, coopt::Width::int64, 0, 52,
     {1351079888211149, static_cast<Int128>(1) << 51}},
    {"1e15 is an integer", 1, 2, {1e15, 1}, true, coopt::Width::int64, 0, 0,
     {1000000000000000, 1}},
    {"1e17 beside a thousandth needs 128 bits", 1, 2, {1e17, 0.001}, true, coopt::Width::int128,
     3, 0, {kTenTo20, 1}},
    {"negatives: least scale 2^2", 1, 3, {-0.5, 1.25, -3}, true, coopt::Width::int64, 0, 2,
     {-2, 5, -12}},
    {"minus zero is zero", 1, 2, {-0.0, 1.5}, true, coopt::Width::int64, 0, 1, {0, 3}},
    {"integers that fit keep the scale 1", 1, 3, {1000, 3000, 5e6}, true, coopt::Width::int64,
     0, 0, {1000, 3000, 5000000}},
    {"a common power of ten is taken out", 1, 3, {1e20, 3e20, 5e23}, true, coopt::Width::int64,
     -20, 0, {1, 3, 5000}},
    {"all zero", 1, 2, {0.0, -0.0}, true, coopt::Width::int64, 0, 0, {0, 0}},
    // One row: F = 64, so int64 holds X up to 2^56 inclusive.
    {"X * F == 2^62 still fits 64 bits", 1, 2, {std::ldexp(1.0, 56), 1}, true,
     coopt::Width::int64, 0, 0, {static_cast<Int128>(1) << 56, 1}},
    {"just past 2^62 takes 128 bits", 1, 2, {std::ldexp(1.0, 56) + 16, 1}, true,
     coopt::Width::int128, 0, 0, {(static_cast<Int128>(1) << 56) + 16, 1}},
    {"infinity is not representable", 1, 2, {1, INFINITY}, false, coopt::Width::int64, 0, 0,
     {}},
};

TEST(ExactCosts, ScalesEachCaseOfTheTable) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.name);
    const std::optional<coopt::ScaledCosts> s = coopt::scale_to_integers(matrix_of(c.rows, c.columns, c.costs));
    // Asserted, not merely expected: the lines below dereference s, and the test must stop here if
    // a result is missing.
    ASSERT_EQ(s.has_value(), c.representable);
    // Reached with no result only for a case that expects none, such as the row with infinity.
    if (!s) continue;
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->decimal_exponent, c.decimal_exponent);
    EXPECT_EQ(s->binary_exponent, c.binary_exponent);
    EXPECT_EQ(text(scaled_values(*s)), text(c.scaled));
    // Only one copy is held.
    const std::size_t cells = static_cast<std::size_t>(c.rows * c.columns);
    EXPECT_EQ(s->width == coopt::Width::int64 ? s->values64.size() : s->values128.size(), cells);
    // The table asks only for 64 or 128 bits, so looking at the other of these two vectors is
    // enough to see that no second copy was kept.
    EXPECT_TRUE(s->width == coopt::Width::int64 ? s->values128.empty() : s->values64.empty());
  }
}

// Past 128 bits the scaled values are read back as exact decimal text.
TEST(ExactCosts, MixedMagnitudesTakeWiderIntegers) {
  struct Case {
    const char* name;
    std::vector<double> costs;
    coopt::Width width;
    int decimal_exponent;
    int binary_exponent;
    // Kept as text because no built-in integer can hold these numbers.
    std::vector<std::string> scaled;
  };
  // 1e300 scaled by the 10^300 that makes 1e-300 whole: 10^300 * 10^300 = 10^600, a 1 with 600
  // zeros.
  const std::string ten_to_600 = "1" + std::string(600, '0');
  // Each row lands in the narrowest width that has room. 10^600 takes 1994 bits, 10^80 takes 266
  // and so just misses 256, and 10^9 * 2^100 takes 130 and so just misses 128.
  const std::vector<Case> cases = {
      {"1e-300 beside 1e300", {1e-300, 1e300}, coopt::Width::int3072, 300, 0, {"1", ten_to_600}},
      {"1e-40 beside 1e40", {1e-40, 1e40, -3e-40}, coopt::Width::int1024, 40, 0,
       {"1", "1" + std::string(80, '0'), "-3"}},
      {"2^-100 beside 1e9", {std::ldexp(1.0, -100), 1e9}, coopt::Width::int256, 0, 100,
       {"1", "1267650600228229401496703205376000000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = coopt::scale_to_integers(matrix_of(1, static_cast<int>(c.costs.size()), c.costs));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->decimal_exponent, c.decimal_exponent);
    EXPECT_EQ(s->binary_exponent, c.binary_exponent);
    s->visit([&](const auto* values) {
      // The expected strings are the scaled integers digit by digit, so decimal_text is given 0
      // for both of its exponents. values[j] alone is enough as an index because the matrix has
      // one row.
      for (std::size_t j = 0; j < c.scaled.size(); j++) EXPECT_EQ(coopt::decimal_text(values[j], 0, 0), c.scaled[j]);
    });
    // Only the chosen width holds the values.
    EXPECT_TRUE(s->values64.empty() && s->values128.empty());
    EXPECT_EQ(s->values256.size() + s->values1024.size() + s->values3072.size(), c.costs.size());
    // Nothing wider than 128 bits asked for: nothing.
    EXPECT_FALSE(coopt::scale_to_integers(matrix_of(1, static_cast<int>(c.costs.size()), c.costs),
                                          coopt::Width::int128));
  }
}

TEST(ExactCosts, DecimalSumsAgreeInEveryOrder) {
  // With two decimal places the row is 10, 30, 40 and 5, so 10 + 30 is exactly 40, and 5 + 10 + 30
  // equals 5 + 30 + 10. Sums of the same decimals held as doubles can differ in the last bit with
  // the order of adding.
  const auto s = coopt::scale_to_integers(matrix_of(1, 4, {0.1, 0.3, 0.4, 0.05}));
  ASSERT_TRUE(s);
  EXPECT_EQ(cell(*s, 0, 0) + cell(*s, 0, 1), cell(*s, 0, 2));
  EXPECT_EQ(cell(*s, 0, 3) + cell(*s, 0, 0) + cell(*s, 0, 1), cell(*s, 0, 3) + cell(*s, 0, 1) + cell(*s, 0, 0));
}

// Costs read as binary keep their exact value: scaled * 2^-m is the double.
TEST(ExactCosts, BinaryValuedCostsScaleExactly) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  // Draws whose shortest decimal has 16 or 17 digits (about one in twenty
  // has 15 or fewer and would be read as that decimal).
  auto digits = [](double x) {
    // to_chars without a precision writes the shortest decimal that reads back as the same double,
    // so counting its digits gives the number that the scaling rule depends on.
    char buffer[64];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific).ptr;
    int count = 0;
    bool leading = true;
    for (const char* c = buffer; c != end && *c != 'e'; ++c) {
      // Passes over the sign, the point and zeros before the first other digit: "-1.25e+02" counts
      // 3. The loop stops at the e, so the digits of the exponent are not counted.
      if (*c < '0' || *c > '9' || (leading && *c == '0')) continue;
      leading = false;
      count++;
    }
    return count;
  };
  std::vector<double> values(40 * 40);
  for (double& x : values) {
    // Draws again until the value needs 16 digits or more. A single value below that would still
    // be exact as a decimal, but the test relies on the whole matrix being read as binary.
    do x = uniform(random) * 1000.0;
    while (digits(x) < 16);
  }
  const auto s = coopt::scale_to_integers(matrix_of(40, 40, values));
  ASSERT_TRUE(s);
  // The way back below undoes only the power of two, so a power of ten in the scale would make the
  // comparison meaningless.
  ASSERT_EQ(s->decimal_exponent, 0);
  for (int k = 0; k < 40 * 40; k++) {
    // k / 40 and k % 40 are the row and column of the k-th value. Nothing is rounded on the way:
    // the scaled integer is a double times a power of two, so it has at most 53 significant bits,
    // and the equality below can be exact.
    const double back = std::ldexp(static_cast<double>(cell(*s, k / 40, k % 40)), -s->binary_exponent);
    ASSERT_EQ(back, values[static_cast<std::size_t>(k)]) << k;
  }
}

// exact_value decides "at most 15 digits" without printing for most
// magnitudes; the reference prints the shortest decimal and counts.
coopt::ExactValue printed_value(double x) {
  coopt::ExactValue v;
  // Zero must leave here: the loops at the end divide while digits is a multiple of 2 or 5, and
  // with 0 they would never finish.
  if (x == 0) return v;
  // The sign is kept apart and the magnitude printed, so the parsing below meets no minus sign
  // before the digits.
  v.negative = x < 0;
  char buffer[64];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific).ptr;
  std::string digits;
  int exponent = 0;
  bool fraction = false;
  const char* c = buffer;
  for (; c != end && *c != 'e'; ++c) {
    if (*c == '.') {
      fraction = true;
      continue;
    }
    // The digits are gathered as one whole number, so each one after the point lowers the exponent
    // by one. "1.25e+02" gives the digits 125 and -2 here, and the written exponent then brings it
    // to 0: 125 * 10^0.
    if (fraction) exponent--;
    digits += *c;
  }
  // c stands on the e, and stoi accepts the signed rest, such as "+02" or "-12". It adds to the
  // count from the fraction digits and does not replace it.
  if (c != end) exponent += std::stoi(std::string(c + 1, end));
  while (!digits.empty() && digits.front() == '0') digits.erase(digits.begin());
  // Dropping a zero at the end divides the digits by ten, so the exponent goes up by one to keep
  // the value. This comes before the length test, which is meant to count significant digits only.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    exponent++;
  }
  // Up to 15 digits the double is taken to mean the decimal it prints as; with more it is taken at
  // its exact binary value. The scaling tests above rest on the same border.
  if (digits.size() <= 15) {
    v.digits = std::stoull(digits);
    // 10^e is 2^e * 5^e, so a decimal starts with equal exponents of two and five; the loops at
    // the end may then move them apart.
    v.twos = v.fives = exponent;
  } else {
    int e = 0;
    // frexp gives a fraction from 0.5 up to 1, and 53 more powers of two make it a whole number,
    // as a double has at most 53 significant bits. Subnormal values pass too, since frexp
    // normalises them. The value is digits * 2^(e - 53).
    v.digits = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(x), &e), 53));
    v.twos = e - 53;
  }
  // Taking the twos and fives out of digits leaves one spelling for each value, so the test can
  // compare field by field. 0.05 starts as 5 * 2^-2 * 5^-2 and ends as 1 * 2^-2 * 5^-1, which is
  // 1/20.
  for (; v.digits % 2 == 0; v.digits /= 2) v.twos++;
  for (; v.digits % 5 == 0; v.digits /= 5) v.fives++;
  return v;
}

TEST(ExactCosts, ExactValueAgreesWithThePrintedDecimal) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> power(-30, 40);
  // Values at the edges of the rule: either side of 15 digits, 1e22 as the last power of ten a
  // double holds exactly and 1e23 as the first it does not, the smallest subnormal and normal
  // doubles, and the largest finite one.
  std::vector<double> samples = {47483362231479504.0, 1e-8, 1e-9, 1e15, 1e16, 1e22, 1e23, 1e36, 9.999999999999999e35,
                                 0.1, 0.30000000000000004, 5e-324, 2.2250738585072014e-308,
                                 2.2250738585072009e-308, 4.9406564584124654e-322,
                                 1.7976931348623157e308, 999999999999999.9, 123456789012345.6};
  // The five kinds take turns, and the decimal kind adds two samples a turn, so about 240000
  // values are compared.
  for (int k = 0; k < 200000; k++) {
    const double scale = std::pow(10.0, power(random));
    switch (k % 5) {
      case 0: samples.push_back(unit(random) * scale); break;  // 16-17 digits mostly
      case 1: {  // typed decimals of 1 to 15 digits
        const int digits = 1 + k % 15;
        const double whole = std::floor(unit(random) * std::pow(10.0, digits));
        // The product and the quotient may each round, so this sample can print with more digits
        // than whole has. The next one is read from text instead and is the double nearest to the
        // decimal.
        samples.push_back(whole * scale / 1e15);
        samples.push_back(std::stod(std::to_string(static_cast<long long>(whole)) + "e" +
                                    std::to_string(power(random))));
        break;
      }
      case 2: samples.push_back(std::nextafter(scale, 0.0)); break;  // beside a power of 10
      case 3: samples.push_back(std::nextafter(scale, 1e300)); break;
      case 4: samples.push_back(-unit(random) * 1000); break;
    }
  }
  for (const double x : samples) {
    // The same double goes through both routes, and all four fields must agree. Equal values alone
    // would not do, as one value could be split differently between digits, twos and fives.
    const coopt::ExactValue fast = coopt::exact_value(x);
    const coopt::ExactValue printed = printed_value(x);
    ASSERT_TRUE(fast.digits == printed.digits && fast.twos == printed.twos && fast.fives == printed.fives &&
                fast.negative == printed.negative)
        << std::to_string(x) << " " << fast.digits << "*2^" << fast.twos << "*5^" << fast.fives << " vs "
        << printed.digits << "*2^" << printed.twos << "*5^" << printed.fives;
  }
}

TEST(ExactCosts, AlignmentCostIsExactIn128Bits) {
  // The scale is 10^3, so the diagonal is 10^20 twice and the other two cells are 1 and 2.
  // Alignment {0, 1} costs 2 * 10^20 and {1, 0} costs 1 + 2 = 3, and neither sum is rounded.
  const auto s = coopt::scale_to_integers(matrix_of(2, 2, {1e17, 0.001, 0.002, 1e17}));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->width, coopt::Width::int128);
  EXPECT_EQ(text(coopt::alignment_cost(s->values128.data(), s->columns, {0, 1})), text(2 * kTenTo20));
  EXPECT_EQ(text(coopt::alignment_cost(s->values128.data(), s->columns, {1, 0})), "3");
}

// ------------------------------------------------------ generated problems

// A kind of costs (cost_kinds.h) in a shape: square, wide (up to 4 more
// columns, 2 from 6 rows) or nearly square (up to 2 more).
enum class Shape { square, wide, nearly_square };
struct Generated {
  // The name by which generate looks the kind up with cost_kind, so it has to be spelled as it is
  // there.
  const char* kind;
  Shape shape;
  std::string name() const {
    return std::string(kind) + (shape == Shape::wide ? ", wide" : shape == Shape::nearly_square ? ", nearly square" : "");
  }
};

struct Problem {
  Grid costs;         // exact integers (decimals already scaled)
  Matrix<double> as_double;  // what a user would have typed
};

Problem generate(const Generated& generated, std::mt19937_64& random) {
  // Both ends are included: pick(0, 2) may give 0, 1 or 2.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int rows = pick(1, 6);
  int columns = rows;
  // The sizes keep the brute force affordable. The largest wide case, 7 rows and 9 columns, has 9!
  // / 2! = 181440 assignments. The extra columns may also come out as 0, so a problem of this
  // shape can be square.
  if (generated.shape == Shape::wide) {
    rows = pick(1, 7);
    columns = rows + pick(0, rows >= 6 ? 2 : 4);
  } else if (generated.shape == Shape::nearly_square) {
    columns = rows + pick(0, 2);
  }
  const coopt::CostKind& kind = coopt::cost_kind(generated.kind);
  Problem p;
  // The problem is drawn as whole numbers and the doubles are derived from them. Brute force can
  // therefore work on exact integers while the code under test gets either form.
  p.costs = coopt::draw_units(kind, rows, columns, random);
  // Hundredths typed as decimals: 0.07, 1.1, 2.35 ...
  p.as_double = coopt::costs_of(kind, p.costs);
  return p;
}

// Ties, few ties, negative costs, wide shapes, decimals.
const Generated kGenerated[] = {
    {"integers with many ties", Shape::square},   {"integers 0-99", Shape::square},
    {"integers -40..40", Shape::square},          {"integers with many ties", Shape::wide},
    {"integers 0-99", Shape::wide},               {"hundredths 0-2.99", Shape::nearly_square},
};

// k * factor, for wide integers too (small k).
template <class T>
T times(std::int64_t k, T factor) {
  // A wide integer is multiplied by an int here, so k has to fit one. The costs, prices and optima
  // passed in are small enough; the large part of the product is in factor.
  if constexpr (coopt::is_wide_integer<T>::value) {
    return static_cast<int>(k) * factor;
  } else {
    return static_cast<T>(k) * factor;
  }
}

template <class T>
std::vector<T> flat(const Grid& g, T factor = T(1)) {
  // Row by row, the layout the solver reads. One positive factor on every cell leaves the optimal
  // alignments as they were and multiplies the optimum by that factor, which is what the checks
  // below compare against.
  std::vector<T> out;
  for (const auto& r : g)
    for (const std::int64_t x : r) out.push_back(times(x, factor));
  return out;
}

template <class T>
Int128 cost_of(const std::vector<T>& costs, int columns, const std::vector<int>& alignment) {
  // Added up in 128 bits, so that sums of 32-bit or 64-bit costs have room. Every entry of
  // alignment must be a real column: a row left at -1 would read outside its own row.
  Int128 sum = 0;
  for (std::size_t i = 0; i < alignment.size(); i++)
    sum += static_cast<Int128>(costs[i * static_cast<std::size_t>(columns) + static_cast<std::size_t>(alignment[i])]);
  return sum;
}

// Exact types: the optimum of brute force (times factor), and an exact
// certificate.
template <class T>
void check_exact_solve(const Grid& g, const BruteForce& truth, T factor, bool initial_phases) {
  const int rows = static_cast<int>(g.size());
  // Needs at least one row; generate draws one or more.
  const int columns = static_cast<int>(g[0].size());
  const std::vector<T> costs = flat<T>(g, factor);
  coopt::SolveControl control;
  control.initial_phases = initial_phases;
  const coopt::AssignmentSolution<T> s = coopt::solve_assignment(costs.data(), rows, columns, control);
  ASSERT_EQ(s.status, coopt::SolveStatus::optimal);
  // The cost is compared, not the alignment, because with ties the solver and the enumeration may
  // settle on different optimal alignments.
  EXPECT_EQ(text(cost_of(costs, columns, s.column_of_row)),
            text(static_cast<Int128>(truth.optimum) * static_cast<Int128>(factor)));
  // The certificate proves the optimum by itself. With c - u - v at least 0 everywhere and 0 on
  // the chosen cells, v at most 0, and v equal to 0 on unused columns, no alignment can cost less
  // than the sum of u and v, and the chosen one costs exactly that.
  EXPECT_TRUE(coopt::certifies(costs.data(), rows, columns, s.column_of_row, s.u, s.v));
}

// The certificate subtracts two duals from a cost. In 64 bits the difference of three 32-bit
// numbers cannot overflow, so the check does not depend on the range that the 32-bit solver keeps
// to.
std::vector<std::int64_t> widened(const std::vector<std::int32_t>& values) {
  return std::vector<std::int64_t>(values.begin(), values.end());
}

// 32-bit costs: the optimum of brute force (times factor), and the
// certificate checked exactly in 64 bits.
void check_int32_solve(const Grid& g, const BruteForce& truth, std::int32_t factor,
                       bool initial_phases) {
  const int rows = static_cast<int>(g.size());
  const int columns = static_cast<int>(g[0].size());
  const std::vector<std::int32_t> costs = flat<std::int32_t>(g, factor);
  coopt::SolveControl control;
  control.initial_phases = initial_phases;
  const auto s = coopt::solve_assignment(costs.data(), rows, columns, control);
  ASSERT_EQ(s.status, coopt::SolveStatus::optimal);
  EXPECT_EQ(text(cost_of(costs, columns, s.column_of_row)),
            text(static_cast<Int128>(truth.optimum) * factor));
  EXPECT_TRUE(coopt::certifies(widened(costs).data(), rows, columns, s.column_of_row,
                               widened(s.u), widened(s.v)));
}

TEST(ShortestPathSolver, MatchesBruteForceWithAnExactCertificate) {
  // A fixed seed, so a failing trial comes back on every run. The draws follow one another, so
  // trial 300 is reached only by making those before it.
  std::mt19937_64 random(2024);
  for (const Generated& generated : kGenerated) {
    SCOPED_TRACE(generated.name());
    for (int trial = 0; trial < 600; trial++) {
      const Problem p = generate(generated, random);
      const BruteForce truth = enumerate_assignments(p.costs);
      SCOPED_TRACE(trial);
      // Half of the trials run without the initial phases, so that the path searches also have to
      // build the whole assignment on their own.
      const bool phases = trial % 2 == 0;
      check_exact_solve<std::int64_t>(p.costs, truth, 1, phases);
      // 32 bits, as they stand and near their largest cost (2^16 * 300).
      check_int32_solve(p.costs, truth, 1, phases);
      check_int32_solve(p.costs, truth, 1 << 16, phases);
      // Shifted past 64 bits, the same problem in 128 bits.
      check_exact_solve<Int128>(p.costs, truth, static_cast<Int128>(1) << 70, phases);
      // A failed ASSERT in a helper returns from the helper only. Without this line the remaining
      // trials would go on and bury the first failure under their own.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Any start is exact: the solve in doubles' own (rounded), one with every
// price a hair off, random columns and prices, and nonsense that does not
// fit (which is ignored); in 64 bits, 128 bits and 256 bits.
template <class T>
void check_started_solve(const Grid& g, const BruteForce& truth, T factor, std::mt19937_64& random) {
  const int rows = static_cast<int>(g.size());
  const int columns = static_cast<int>(g[0].size());
  const std::vector<T> costs = flat<T>(g, factor);
  std::vector<double> as_double;
  for (const auto& r : g)
    for (const std::int64_t x : r) as_double.push_back(static_cast<double>(x));
  // Solved on the unscaled numbers, so its prices are in units of 1 and have to be multiplied by
  // factor before they can start a solve in T.
  const auto approximate = coopt::solve_assignment(as_double.data(), rows, columns);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<std::pair<std::vector<int>, std::vector<T>>> starts;
  std::vector<T> rounded;
  std::vector<T> nudged;
  for (const double v : approximate.v) {
    rounded.push_back(times(static_cast<std::int64_t>(v), factor));
    // Off by at most 1 in the smallest unit of T. With factor 1 that is a whole cost unit; with
    // factor 2^70 it is a minute error of the kind that rounding leaves.
    nudged.push_back(times(static_cast<std::int64_t>(v), factor) + T(pick(-1, 1)));
  }
  starts.emplace_back(approximate.column_of_row, rounded);
  starts.emplace_back(approximate.column_of_row, nudged);
  std::vector<int> random_columns(static_cast<std::size_t>(rows));
  std::vector<T> random_prices(static_cast<std::size_t>(columns));
  // -1 leaves a row without a column, and nothing stops two rows from drawing the same one, so
  // this start is often no valid assignment.
  for (int& x : random_columns) x = pick(-1, columns - 1);
  // Half of the range is above 0, where the price of a finished solve may not be, so the solver
  // has to put such prices right.
  for (T& p : random_prices) p = times(pick(-3, 3), factor);
  starts.emplace_back(random_columns, random_prices);
  // One entry more than there are rows: the start whose size does not fit.
  starts.emplace_back(std::vector<int>(static_cast<std::size_t>(rows) + 1, 0), random_prices);
  for (const auto& [start_columns, start_prices] : starts) {
    const auto s = coopt::solve_assignment_from(costs.data(), rows, columns, start_columns, start_prices);
    ASSERT_EQ(s.status, coopt::SolveStatus::optimal);
    // Summed in T by the library, since with Int256 the cost has no room in the Int128 that
    // cost_of returns.
    const T cost = coopt::alignment_cost(costs.data(), columns, s.column_of_row);
    EXPECT_TRUE(cost == times(truth.optimum, factor));
    EXPECT_TRUE(coopt::certifies(costs.data(), rows, columns, s.column_of_row, s.u, s.v));
  }
}

TEST(ShortestPathSolver, StartedSolvesMatchBruteForceWithAnExactCertificate) {
  std::mt19937_64 random(77);
  for (const Generated& generated : kGenerated) {
    SCOPED_TRACE(generated.name());
    for (int trial = 0; trial < 400; trial++) {
      const Problem p = generate(generated, random);
      const BruteForce truth = enumerate_assignments(p.costs);
      SCOPED_TRACE(trial);
      check_started_solve<std::int64_t>(p.costs, truth, 1, random);
      check_started_solve<Int128>(p.costs, truth, static_cast<Int128>(1) << 70, random);
      // 2^180 puts any cost other than 0 far past 128 bits, so this round runs on the wide integer
      // type.
      coopt::Int256 factor = coopt::power_of_two<coopt::Int256>(180);
      check_started_solve<coopt::Int256>(p.costs, truth, factor, random);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Doubles: the assignment is optimal in exact terms (the costs are
// hundredths or integers, so rounding cannot reorder distinct optima), and
// the certificate holds up to rounding; v <= 0 and v == 0 off the
// assignment hold exactly.
TEST(ShortestPathSolver, DoublesFindTheExactOptimum) {
  std::mt19937_64 random(99);
  for (const Generated& generated : kGenerated) {
    SCOPED_TRACE(generated.name());
    for (int trial = 0; trial < 600; trial++) {
      const Problem p = generate(generated, random);
      const BruteForce truth = enumerate_assignments(p.costs);
      const int rows = p.as_double.m_rows;
      const int columns = p.as_double.m_columns;
      std::vector<double> costs;
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < columns; j++) costs.push_back(p.as_double.m_matrix[i][j]);
      coopt::SolveControl control;
      control.initial_phases = trial % 2 == 0;
      const auto s = coopt::solve_assignment(costs.data(), rows, columns, control);
      // The alignment found in doubles is priced on the integer grid, so the comparison with brute
      // force has no rounding in it and needs no tolerance.
      ASSERT_EQ(exact_cost(p.costs, s.column_of_row), truth.optimum) << trial;
      // Marks the columns that some row took. The others must have a price of exactly 0, for the
      // proof of the optimum breaks if an unused column carries a negative price.
      std::vector<char> held(static_cast<std::size_t>(columns), 0);
      for (const int j : s.column_of_row) held[j] = 1;
      for (int j = 0; j < columns; j++) {
        ASSERT_LE(s.v[j], 0.0);
        if (!held[j]) {
          ASSERT_EQ(s.v[j], 0.0);
        }
      }
      for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
          // The reduced cost of the cell. It may fall below 0 by rounding alone, hence the
          // tolerance of 1e-9, which is tiny beside the hundredth that separates two different
          // costs.
          const double r = costs[i * columns + j] - s.u[i] - s.v[j];
          ASSERT_GE(r, -1e-9);
          if (j == s.column_of_row[i]) {
            ASSERT_NEAR(r, 0.0, 1e-9);
          }
        }
      }
    }
  }
}

// Hundredths whose reduced costs round a hair below 0 in doubles: the last
// search ends at a distance below that of a column finished before it, and
// that column's price must still not rise above 0.
TEST(ShortestPathSolver, DoublesKeepEveryPriceAtMostZeroWhenADistanceRoundsLow) {
  const std::vector<double> costs = {1.11, 2.01, 0.41, 2.71,  //
                                     1.39, 1.67, 2.38, 1.39,  //
                                     0.16, 1.38, 1.01, 1.60};
  const auto s = coopt::solve_assignment(costs.data(), 3, 4);
  // The three cells cost 0.41 + 1.39 + 0.16 = 1.96. Each is the least of its row, so no alignment
  // is cheaper. Row 1 has 1.39 in column 0 as well, but row 2 needs that column for its 0.16.
  EXPECT_EQ(s.column_of_row, (std::vector<int>{2, 3, 0}));
  for (int j = 0; j < 4; j++) EXPECT_LE(s.v[j], 0.0) << "column " << j;
}

// Larger problems, beyond brute force: the certificate alone proves the
// optimum, in 64 and 128 bits, with and without the initial phases.
TEST(ShortestPathSolver, CertifiesLargerProblems) {
  std::mt19937_64 random(5);
  const int shapes[][2] = {{60, 60}, {80, 80}, {30, 200}, {1, 50}, {100, 101}};
  for (const auto& shape : shapes) {
    // A range of 2 gives costs of 0 and 1 and so a great many ties; with 10^9 values to draw from,
    // ties are rare.
    for (const std::int64_t range : {2LL, 100LL, 1000000000LL}) {
      SCOPED_TRACE(std::to_string(shape[0]) + "x" + std::to_string(shape[1]) + " range " +
                   std::to_string(range));
      std::vector<std::int64_t> costs(static_cast<std::size_t>(shape[0] * shape[1]));
      // Moves a third of the range below zero: for 100 the costs run from -33 to 66.
      for (auto& x : costs) x = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(range)) - range / 3;
      for (const bool phases : {true, false}) {
        coopt::SolveControl control;
        control.initial_phases = phases;
        const auto s = coopt::solve_assignment(costs.data(), shape[0], shape[1], control);
        EXPECT_TRUE(coopt::certifies(costs.data(), shape[0], shape[1], s.column_of_row, s.u, s.v));
        std::vector<Int128> wide(costs.begin(), costs.end());
        // The factor 2^80 takes costs below 2^30 to below 2^110, which leaves room in 128 bits for
        // sums over up to 100 rows.
        for (auto& x : wide) x *= static_cast<Int128>(1) << 80;
        const auto w = coopt::solve_assignment(wide.data(), shape[0], shape[1], control);
        EXPECT_TRUE(coopt::certifies(wide.data(), shape[0], shape[1], w.column_of_row, w.u, w.v));
        // The two solves may choose different alignments among ties, but their costs must differ
        // by exactly the factor 2^80.
        EXPECT_EQ(text(cost_of(wide, shape[1], w.column_of_row)),
                  text(cost_of(costs, shape[1], s.column_of_row) * (static_cast<Int128>(1) << 80)));
        // The same in 32 bits, up to their largest cost.
        std::vector<std::int32_t> narrow;
        for (const std::int64_t x : costs) {
          // The remainder keeps the sign and brings the size below the limit. It can change the
          // costs, so this solve is judged by its own certificate and not against the optimum
          // above.
          narrow.push_back(static_cast<std::int32_t>(x % coopt::LARGEST_INT32_COST));
        }
        const auto t = coopt::solve_assignment(narrow.data(), shape[0], shape[1], control);
        EXPECT_TRUE(coopt::certifies(widened(narrow).data(), shape[0], shape[1], t.column_of_row,
                                     widened(t.u), widened(t.v)));
      }
    }
  }
}

// One step of a search, the vector kernel against the plain loop, on
// random states: finished columns (marked), unheld ones, distances below
// the row's and above, and steps that end early at dmin. Lengths around
// the vectors' 8 and 16 lanes.
template <class T>
void check_scan_kernels(std::mt19937_64& random) {
  using Marks = coopt::ScanMarks<T>;
  for (const int n : {1, 2, 7, 8, 9, 15, 16, 17, 33, 100}) {
    for (int trial = 0; trial < 200; trial++) {
      SCOPED_TRACE(std::to_string(n) + " columns, trial " + std::to_string(trial));
      const auto pick = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % static_cast<std::uint64_t>(hi - lo + 1));
      };
      const int range = trial % 3 == 0 ? 3 : 1000;  // few values: ties
      // The state of one search step: the row's costs c, the prices v, the distances d so far, the
      // row y that holds each column (-1 for none), and pred, filled with -1 so that a written
      // entry stands out.
      std::vector<T> c(n), v(n), d(n);
      std::vector<int> y(n), pred(n, -1);
      int unfinished = 0;
      for (int j = 0; j < n; j++) {
        c[j] = T(pick(0, range));
        y[j] = pick(0, 3) == 0 ? -1 : pick(0, n);
        // Only a held column can be finished. It is marked through its price and distance, with
        // the special values of ScanMarks, and not by a flag of its own.
        const bool finished = y[j] >= 0 && pick(0, 3) == 0;
        v[j] = finished ? Marks::finished_price : T(-pick(0, range));
        d[j] = finished ? Marks::finished_distance : T(pick(0, 2 * range));
        unfinished += finished ? 0 : 1;
      }
      // With every column finished the step would have nothing to choose from, so column 0 is
      // opened again with an ordinary price and distance.
      if (unfinished == 0) {
        v[0] = T(0);
        d[0] = T(range);
      }
      const T base = T(-pick(0, range));
      // In about half of the trials dmin is a drawn value at which the step may end early; in the
      // others it is the mark no_least.
      const T dmin = pick(0, 1) ? T(pick(0, range)) : Marks::no_least;
      // Both kernels write to d and pred, so each gets its own copy of the same starting state.
      std::vector<T> d_plain = d;
      std::vector<int> pred_plain = pred;
      T least = T(0);
      T least_plain = T(0);
      const int j = coopt::scan_row(c.data(), v.data(), d.data(), pred.data(), y.data(), n, base,
                                    7, dmin, least);
      const int j_plain = coopt::scan_row_plain(c.data(), v.data(), d_plain.data(),
                                                pred_plain.data(), y.data(), n, base, 7, dmin,
                                                least_plain);
      ASSERT_EQ(j, j_plain);
      ASSERT_EQ(least, least_plain);
      // A step that ended early leaves the columns after its end as they may be.
      const bool ended = y[j] < 0 && least == dmin;
      const int compared = ended ? j + 1 : n;
      for (int k = 0; k < compared; k++) {
        ASSERT_EQ(d[k], d_plain[k]) << k;
        ASSERT_EQ(pred[k], pred_plain[k]) << k;
      }
    }
  }
}

// The initial phases' kernels, vector against plain: the two least of a
// row of c - v in (value, column) order, and a row's lowering of the column
// minima; few values (ties), many, and rows mostly at the greatest value
// of T (where the vector forms start their running second least), over
// lengths within, at and around whole vectors of either type.
template <class T>
void check_initial_phase_kernels(std::mt19937_64& random) {
  constexpr T greatest = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                              : std::numeric_limits<T>::max();
  // Lengths start at 2, since a row of one column has no second least value.
  for (const int n : {2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 40, 100}) {
    for (int trial = 0; trial < 300; trial++) {
      SCOPED_TRACE(std::to_string(n) + " columns, trial " + std::to_string(trial));
      const std::uint64_t range = trial % 3 == 0 ? 3 : 100000;
      const bool at_greatest = trial % 3 == 2;
      std::vector<T> c(n), v(n), least(n);
      std::vector<int> least_row(n, 0);
      for (int j = 0; j < n; j++) {
        c[j] = T(static_cast<std::int64_t>(random() % range) - 5);
        v[j] = T(-static_cast<std::int64_t>(random() % range));
        least[j] = T(static_cast<std::int64_t>(random() % range) - 5);
        // About three entries in four go to the greatest value, so some rows have fewer than two
        // ordinary ones.
        if (at_greatest && random() % 4 != 0) {
          c[j] = greatest;
          // Needed beside the greatest cost: c - v with a negative v would pass the largest 32-bit
          // integer and overflow.
          v[j] = T(0);
        }
      }
      const coopt::TwoLeast<T> a = coopt::two_least(c.data(), v.data(), n);
      const coopt::TwoLeast<T> b = coopt::two_least_plain(c.data(), v.data(), n);
      // Values and columns are both compared, so among equal values the vector form must settle on
      // the same columns as the plain loop, and not merely on equally good ones.
      ASSERT_EQ(a.least, b.least);
      ASSERT_EQ(a.first, b.first);
      ASSERT_EQ(a.next, b.next);
      ASSERT_EQ(a.second, b.second);
      // Lowering changes both arrays, so the plain loop works on copies taken beforehand. The
      // return values are compared as well as the arrays afterwards.
      std::vector<T> least_plain = least;
      std::vector<int> least_row_plain = least_row;
      ASSERT_EQ(coopt::lower_column_minima(c.data(), least.data(), least_row.data(), 9, n),
                coopt::lower_column_minima_plain(c.data(), least_plain.data(),
                                                 least_row_plain.data(), 9, n));
      ASSERT_EQ(least, least_plain);
      ASSERT_EQ(least_row, least_row_plain);
      ASSERT_EQ(coopt::least_column(c.data(), n), coopt::least_column_plain(c.data(), n));
    }
  }
}

// Wide problems started from each row's least column (SolveControl::
// least_columns, found as the drop-in and --fast find them): exact optimum
// and certificate, in doubles, 32 and 64 bits; rows sharing a least column
// are left to the path searches.
TEST(ShortestPathSolver, RowMinimaStartMatchesBruteForce) {
  std::mt19937_64 random(12);
  for (int trial = 0; trial < 600; trial++) {
    const Problem p =
        generate({trial % 2 == 0 ? "integers with many ties" : "integers 0-99", Shape::wide}, random);
    const int rows = static_cast<int>(p.costs.size());
    const int columns = static_cast<int>(p.costs[0].size());
    // The wide shape may draw no extra columns, and this test is about problems with more columns
    // than rows.
    if (rows == columns) continue;
    SCOPED_TRACE(trial);
    const BruteForce truth = enumerate_assignments(p.costs);
    const std::vector<std::int64_t> costs = flat<std::int64_t>(p.costs);
    std::vector<int> least(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; i++) least[i] = coopt::least_column_plain(costs.data() + i * columns, columns);
    coopt::SolveControl control;
    // control keeps a bare pointer, so least has to live until the last of the three solves below,
    // which share it.
    control.least_columns = least.data();
    const auto s = coopt::solve_assignment(costs.data(), rows, columns, control);
    EXPECT_EQ(exact_cost(p.costs, s.column_of_row), truth.optimum);
    EXPECT_TRUE(coopt::certifies(costs.data(), rows, columns, s.column_of_row, s.u, s.v));
    const std::vector<std::int32_t> narrow = flat<std::int32_t>(p.costs);
    const auto t = coopt::solve_assignment(narrow.data(), rows, columns, control);
    EXPECT_EQ(exact_cost(p.costs, t.column_of_row), truth.optimum);
    // narrow and costs hold the same numbers, so the 64-bit costs can serve to check the widened
    // duals of the 32-bit solve.
    EXPECT_TRUE(coopt::certifies(costs.data(), rows, columns, t.column_of_row, widened(t.u),
                                 widened(t.v)));
    const std::vector<double> reals(costs.begin(), costs.end());
    const auto r = coopt::solve_assignment(reals.data(), rows, columns, control);
    EXPECT_EQ(exact_cost(p.costs, r.column_of_row), truth.optimum);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ShortestPathSolver, VectorScanEqualsThePlainLoop) {
  std::mt19937_64 random(31);
  check_scan_kernels<double>(random);
  check_scan_kernels<std::int32_t>(random);
  check_initial_phase_kernels<double>(random);
  check_initial_phase_kernels<std::int32_t>(random);
}

TEST(ShortestPathSolver, ReportsProgressAndStopsWhenAsked) {
  std::vector<std::int64_t> costs(5 * 9);
  // Fixed costs from 0 to 10 without a random source; the first row is 0, 7, 3, 10, 6, 2, 9, 5, 1.
  for (std::size_t k = 0; k < costs.size(); k++) costs[k] = static_cast<std::int64_t>((k * 7) % 11);
  std::vector<int> reported;
  coopt::SolveControl control;
  control.progress = [&](int assigned) { reported.push_back(assigned); };
  const auto full = coopt::solve_assignment(costs.data(), 5, 9, control);
  EXPECT_EQ(full.status, coopt::SolveStatus::optimal);
  // One report before any row is assigned and one after each of the five rows, in rising order.
  EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  std::atomic<bool> stop{false};
  control.stop = &stop;
  control.progress = [&](int assigned) {
    // The flag is raised from inside the progress report, on the solver's own thread, so the
    // moment of stopping is the same on every run.
    if (assigned == 2) stop = true;
  };
  const auto stopped = coopt::solve_assignment(costs.data(), 5, 9, control);
  EXPECT_EQ(stopped.status, coopt::SolveStatus::stopped);
  int assigned = 0;
  // A row without a column holds a negative number. Exactly two assigned rows show that the flag
  // was heeded before a third was added, and that the part already done is handed back.
  for (const int j : stopped.column_of_row) assigned += j >= 0;
  EXPECT_EQ(assigned, 2);

  // More rows than columns cannot all be placed, so the call throws. Zero rows are accepted, even
  // with a null pointer, whose type cannot tell T and so has to be written out.
  EXPECT_THROW(coopt::solve_assignment(costs.data(), 9, 5), std::invalid_argument);
  EXPECT_EQ(coopt::solve_assignment<std::int64_t>(nullptr, 0, 3).column_of_row.size(), 0u);
}

// ----------------------------------------------------------------- pairs

// Scale, solve in the width the scaling asks for, list the pairs.
std::vector<std::set<int>> pairs_of(const Matrix<double>& m, int start, int end) {
  const auto s = coopt::scale_to_integers(m);
  // An ASSERT cannot stand in a function that returns a value, so the failure is recorded here and
  // the next line leaves with an empty list before s is used.
  EXPECT_TRUE(s);
  if (!s) return {};
  auto run = [&](const auto* costs) {
    const auto solution = coopt::solve_assignment(costs, s->rows, s->columns);
    const auto pairs = coopt::exact_optimal_pairs(costs, s->rows, s->columns, solution.column_of_row,
                                            solution.u, solution.v, start, end);
    EXPECT_TRUE(pairs);
    // A refused certificate becomes an empty list, so the caller's comparison can still run where
    // reading an empty optional would be undefined.
    return pairs.value_or(std::vector<std::set<int>>{});
  };
  // Reads only these two widths, so the matrices passed in must scale to at most 128 bits.
  return s->width == coopt::Width::int64 ? run(s->values64.data()) : run(s->values128.data());
}

struct PairsCase {
  const char* name;
  int rows;
  int columns;
  std::vector<double> costs;
  // For row i, the columns it takes in at least one optimal alignment.
  std::vector<std::set<int>> pairs;
};

// In the 2 x 4 case row 1 pays 0 in column 0 and 9 elsewhere, so it stays there, and row 0 is left
// with its 1 in column 1 or 3. In the 3 x 3 case 0.05 + 0.1 + 0.3 and 0.05 + 0.3 + 0.1 must count
// as the same 0.45 for both to be optimal.
const std::vector<PairsCase> kPairsCases = {
    {"a twelfth decimal breaks the tie", 1, 3, {1, 1.000000000001, 1}, {{0, 2}}},
    {"picometres", 1, 3, {1e-12, 2e-12, 1e-12}, {{0, 2}}},
    {"decimal sums in any order", 3, 3, {0.3, 0.2, 0.05, 0.1, 0.3, 1.1, 0.1, 0.3, 0.2},
     {{2}, {0, 1}, {0, 1}}},
    {"a row may leave its column empty", 2, 4, {1, 1, 5, 1, 0, 9, 9, 9}, {{1, 3}, {0}}},
    {"in 128 bits, a row may leave its column empty", 2, 3,
     {0.001, 1e17, 0.001, 1e17, 0.002, 0.002}, {{0, 2}, {1, 2}}},
    {"the 5x5 example", 5, 5, {2, 5, 5, 2, 3, 5, 4, 5, 1, 5, 1, 4, 3, 5, 2, 2, 4, 5, 5, 4, 4, 2, 2, 2, 5},
     {{0, 4}, {3}, {0, 2, 4}, {0, 1}, {1, 2}}},
};

TEST(ExactPairs, NamedCases) {
  // One case goes through the 128-bit solve and components.
  const auto wide = coopt::scale_to_integers(matrix_of(2, 3, {0.001, 1e17, 0.001, 1e17, 0.002, 0.002}));
  // Guards the table: should these costs ever fit a narrower width, the case below would still
  // pass but would no longer test 128 bits.
  ASSERT_TRUE(wide && wide->width == coopt::Width::int128);
  for (const PairsCase& c : kPairsCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pairs_of(matrix_of(c.rows, c.columns, c.costs), 0, c.rows - 1), c.pairs);
  }
}

TEST(ExactPairs, EqualBruteForceOnEveryKindAndRange) {
  std::mt19937_64 random(31337);
  for (const Generated& generated : kGenerated) {
    SCOPED_TRACE(generated.name());
    for (int trial = 0; trial < 600; trial++) {
      const Problem p = generate(generated, random);
      const BruteForce truth = enumerate_assignments(p.costs);
      const int rows = static_cast<int>(p.costs.size());
      ASSERT_EQ(pairs_of(p.as_double, 0, rows - 1), truth.optimal_columns) << trial;
      // A sub-range, possibly empty (end < start).
      const int start = std::uniform_int_distribution<int>(0, rows - 1)(random);
      // end may be start - 1, which asks for no rows: start 2 and end 1 make both iterators below
      // begin() + 2, and the expected list is empty.
      const int end = std::uniform_int_distribution<int>(start - 1, rows - 1)(random);
      const std::vector<std::set<int>> expected(truth.optimal_columns.begin() + start,
                                                truth.optimal_columns.begin() + end + 1);
      ASSERT_EQ(pairs_of(p.as_double, start, end), expected) << trial;
    }
  }
}

// Ties too many to list as arcs (more than 8 per column) are read from the
// rows instead, from the first row or from a later one; the sets are the
// blocks of zeros. The blocks lie on the diagonal, 0 inside and 1 outside,
// so each row's optimal columns are its block's.
TEST(ExactPairs, BlocksOfTiesBeyondTheListedArcs) {
  // The sizes must add up to rows, as each block of size s adds s rows. Against the limit of 8 per
  // column, two blocks of 10 make 200 ties where 160 may be listed, the wide block 400 against
  // 320, and the blocks of 3 only 36 against 96.
  struct Blocks {
    const char* name;
    int rows;
    int columns;
    std::vector<int> sizes;  // square blocks down the diagonal; the last takes the spare columns
  };
  const std::vector<Blocks> cases = {
      {"two blocks of 10", 20, 20, {10, 10}},
      {"ten single cells, then a block of 30", 40, 40, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 30}},
      {"one wide block", 10, 40, {10}},
      {"blocks of 3, few enough to list", 12, 12, {3, 3, 3, 3}},
  };
  for (const Blocks& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> block_of_row;
    std::vector<std::set<int>> block_columns;
    int at = 0;
    for (std::size_t b = 0; b < c.sizes.size(); b++) {
      // The last block reaches to the right edge: one block of 10 rows in 40 columns is 40 wide,
      // and each of its rows may take any of them.
      const int width = b + 1 == c.sizes.size() ? c.columns - at : c.sizes[b];
      std::set<int>& columns = block_columns.emplace_back();
      for (int j = at; j < at + width; j++) columns.insert(j);
      for (int i = 0; i < c.sizes[b]; i++) block_of_row.push_back(static_cast<int>(b));
      at += c.sizes[b];
    }
    std::vector<double> costs;
    std::vector<std::set<int>> expected;
    for (int i = 0; i < c.rows; i++) {
      const std::set<int>& mine = block_columns[static_cast<std::size_t>(block_of_row[i])];
      for (int j = 0; j < c.columns; j++) costs.push_back(mine.count(j) ? 0.0 : 1.0);
      expected.push_back(mine);
    }
    const Matrix<double> m = matrix_of(c.rows, c.columns, costs);
    EXPECT_EQ(pairs_of(m, 0, c.rows - 1), expected);
    // Starts two rows before the end, so the reading from the rows must work from a later row too
    // and yet give the full sets of the block.
    EXPECT_EQ(pairs_of(m, c.rows - 2, c.rows - 1),
              std::vector<std::set<int>>(expected.end() - 2, expected.end()));
  }
}

// The duals of one solve certify any optimal alignment; a non-optimal one,
// or duals that do not fit, are refused.
TEST(ExactPairs, ChecksTheCertificate) {
  const std::vector<std::int64_t> costs = {1, 1, 5, 1, 0, 9, 9, 9};  // 2 x 4
  const auto s = coopt::solve_assignment(costs.data(), 2, 4);
  // Pins the alignment the checks below build on: columns 0 and 1 are held, column 2 is not.
  ASSERT_EQ(s.column_of_row, (std::vector<int>{1, 0}));
  // {3, 0} costs 1 + 0, the same as the solver's {1, 0}. The duals belong to the problem and not
  // to one alignment, so they certify this one as well.
  EXPECT_EQ(coopt::exact_optimal_pairs(costs.data(), 2, 4, {3, 0}, s.u, s.v, 0, 1),
            (std::vector<std::set<int>>{{1, 3}, {0}}));
  EXPECT_FALSE(coopt::exact_optimal_pairs(costs.data(), 2, 4, {2, 0}, s.u, s.v, 0, 1));  // costs 6
  EXPECT_FALSE(coopt::exact_optimal_pairs(costs.data(), 2, 4, {1, 1}, s.u, s.v, 0, 1));  // shared
  std::vector<std::int64_t> bent_v = s.v;
  bent_v[2] = -1;  // an unheld column with v != 0
  EXPECT_FALSE(coopt::exact_optimal_pairs(costs.data(), 2, 4, s.column_of_row, s.u, bent_v, 0, 1));
  std::vector<std::int64_t> bent_u = s.u;
  // The cell that row 0 holds has a reduced cost of 0, so raising u[0] by 1 takes it to -1.
  bent_u[0] += 1;  // a negative reduced cost
  EXPECT_FALSE(coopt::exact_optimal_pairs(costs.data(), 2, 4, s.column_of_row, bent_u, s.v, 0, 1));
  // Row 2 does not exist in a matrix of two rows. A bad range throws, whereas a failed certificate
  // gives an empty result.
  EXPECT_THROW(coopt::exact_optimal_pairs(costs.data(), 2, 4, s.column_of_row, s.u, s.v, 1, 2),
               std::invalid_argument);
  int done = 0;
  // Asks for row 1 alone. The last report is 1, so the callback counts the rows of the range asked
  // for.
  const auto one = coopt::exact_optimal_pairs(costs.data(), 2, 4, s.column_of_row, s.u, s.v, 1, 1,
                                        [&](int rows_done) { done = rows_done; });
  EXPECT_EQ(one, (std::vector<std::set<int>>{{0}}));
  EXPECT_EQ(done, 1);
}

// A long chain of zeros: the components come out without recursion.
TEST(ExactPairs, LongCycleWithoutRecursion) {
  const int n = 2000;
  // Row i has 0 at i and i + 1 (mod n), 1 elsewhere: one cycle through
  // every column, so every row gets two columns.
  std::vector<std::int64_t> costs(static_cast<std::size_t>(n) * n, 1);
  for (int i = 0; i < n; i++) {
    costs[static_cast<std::size_t>(i) * n + i] = 0;
    costs[static_cast<std::size_t>(i) * n + (i + 1) % n] = 0;
  }
  // No solve is needed: the diagonal costs 0 in total, no cost is negative, and duals of 0
  // therefore certify it.
  std::vector<int> alignment(n);
  for (int i = 0; i < n; i++) alignment[i] = i;
  const std::vector<std::int64_t> u(n, 0), v(n, 0);
  const auto pairs = coopt::exact_optimal_pairs(costs.data(), n, n, alignment, u, v, n - 2, n - 1);
  ASSERT_TRUE(pairs);
  // Row n - 2 has its zeros in columns n - 2 and n - 1, and row n - 1 in n - 1 and, wrapping
  // round, 0. A row can move to its second column only if all 2000 rows move along, so even these
  // two rows depend on following the whole cycle.
  EXPECT_EQ(*pairs, (std::vector<std::set<int>>{{n - 2, n - 1}, {0, n - 1}}));
}

}  // namespace
