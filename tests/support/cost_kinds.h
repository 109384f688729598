// The kinds of costs that the tests generate, one table for all of them:
// each kind draws cell (row, column) from a random stream, row by row.
//
//   const CostKind& kind = cost_kind("reals");
//   Matrix<double> m = generate(kind, 300, 300, random);
//
// A kind on a grid draws whole units, and its cost is units / scale: the
// double a file holding that decimal (or that multiple of a power of two)
// reads as, moved by an offset for a few kinds far from 0. Every assignment
// holds one cell per row, so the units rank assignments as the costs do,
// and tests with an exact oracle draw the units and sum those:
//
//   const CostKind& kind = cost_kind("tenths -3..3");
//   const Grid units = draw_units(kind, rows, columns, random);  // brute force sums these
//   const Matrix<double> costs = costs_of(kind, units);          // the library solves these
//
// The other kinds draw the double itself. A test names the kinds it runs;
// a misspelt name ends the test program.
#ifndef COOPT_TESTS_COST_KINDS_H
#define COOPT_TESTS_COST_KINDS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "matrix.h"

namespace coopt {

using Grid = std::vector<std::vector<std::int64_t>>;

struct CostKind {
  std::string name;
  // On a grid: the units of a cell, its cost offset + units / scale.
  std::function<std::int64_t(std::mt19937_64& random, int row, int column)> units;
  double scale = 1.0;
  // Off the grids: the cost itself.
  std::function<double(std::mt19937_64& random, int row, int column)> cost;
  double offset = 0.0;

  bool on_grid() const { return static_cast<bool>(units); }
  // The cost of so many units: one correctly rounded division (and, away
  // from 0, one rounded addition; + 0.0 changes no cost, as no integer
  // quotient is -0.0).
  double value(std::int64_t u) const { return offset + static_cast<double>(u) / scale; }
  double draw(std::mt19937_64& random, int row = 0, int column = 0) const {
    return on_grid() ? value(units(random, row, column)) : cost(random, row, column);
  }
  // k when scale is 10^k (a cost is then a decimal of k places), else -1.
  int decimal_places() const {
    double power = 1.0;
    for (int k = 0; k <= 22; k++, power *= 10.0) {
      if (scale == power) return k;
    }
    return -1;
  }
};

inline double uniform_cost(std::mt19937_64& r) { return std::uniform_real_distribution<double>(0, 1)(r); }

namespace cost_kind_draws {

using R = std::mt19937_64;

inline std::int64_t integer(R& r, std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(r);
}
inline double uniform(R& r, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(r); }
// lo..hi from r() % (hi - lo + 1): the draws the differential tests' streams were made with.
inline std::int64_t below(R& r, std::int64_t lo, std::int64_t hi) {
  return lo + static_cast<std::int64_t>(r() % static_cast<std::uint64_t>(hi - lo + 1));
}
inline double pick(R& r, std::initializer_list<double> values) {
  return *(values.begin() + static_cast<std::ptrdiff_t>(r() % values.size()));
}

// A grid kind of whole units lo..hi, each times step, over scale.
inline CostKind grid(std::string name, std::int64_t lo, std::int64_t hi, double scale = 1.0,
                     std::int64_t step = 1) {
  return {std::move(name), [lo, hi, step](R& r, int, int) { return below(r, lo, hi) * step; }, scale, {}};
}
// Far from 0: offset + lo..hi / scale.
inline CostKind grid_beside(std::string name, double offset, std::int64_t lo, std::int64_t hi, double scale) {
  CostKind kind = grid(std::move(name), lo, hi, scale);
  kind.offset = offset;
  return kind;
}
// A kind whose first row is on a coarser grid than the others: the first
// row's units times first_row_units.
inline CostKind first_row_coarser(std::string name, std::int64_t lo, std::int64_t hi, std::int64_t other_hi,
                                  std::int64_t first_row_units, double scale) {
  return {std::move(name),
          [=](R& r, int row, int) {
            return row == 0 ? below(r, lo, hi) * first_row_units : below(r, lo, other_hi);
          },
          scale,
          {}};
}
inline CostKind drawn(std::string name, std::function<double(R&, int, int)> cost) {
  return {std::move(name), {}, 1.0, std::move(cost)};
}
inline CostKind drawn(std::string name, std::function<double(R&)> cost) {
  return {std::move(name), {}, 1.0, [cost](R& r, int, int) { return cost(r); }};
}

}  // namespace cost_kind_draws

inline const std::vector<CostKind>& cost_kinds() {
  using namespace cost_kind_draws;
  static const std::vector<CostKind> kinds = {
      // ------------------------------------------------------------ integers
      // Exact sums, the offsets' path; small ranges make ties for the
      // exact oracles.
      grid("integers 0-2", 0, 2),
      grid("integers with many ties", 0, 3),
      // About as many zeros per column as the integer path lists: some
      // columns are offered only where they hold a 0, the others to every row.
      grid("integers 0-9", 0, 9),
      grid("integers 0-99", 0, 99),
      grid("integers 0-99999", 0, 99999),
      grid("integers 0-999", 0, 999),
      grid("negative integers", -10, 10),
      grid("integers -20..20", -20, 20),
      grid("integers -40..40", -40, 40),
      grid("integers -5000..5000", -5000, 5000),
      grid("integers 0-10^12", 0, 1000000000000),
      // Near the 64-bit cap of the regrets' capped ways (2^61).
      grid("integers 0-2^59", 0, std::int64_t{1} << 59),
      // Past 32 bits, and past the doubles' exact sums of such numbers.
      grid("multiples of 10^7 to 2*10^8", -20, 20, 1.0, 10000000),
      grid("multiples of 10^12 to 2*10^13", -20, 20, 1.0, 1000000000000),
      grid("multiples of 1000", -50, 50, 1.0, 1000),
      grid("a million and more", 2, 5, 1.0, 500000),
      grid("huge integers", 0, 999, 1.0, 1000000000000),
      {"up to a billion", [](R& r, int, int) {
         const std::int64_t billions = below(r, 0, 2) * 1000000000;
         return billions + below(r, 0, 2);
       }, 1.0, {}},
      // Past the doubles' exact integers: steps of 2^40 above 2^52, of 2^20
      // above 2^70 (sums still exact in doubles).
      grid_beside("2^52 and steps of 2^40", 4503599627370496.0, 0, 6, 1.0 / 1099511627776.0),
      grid_beside("2^70 and steps of 2^20", 1180591620717411303424.0, 0, 5, 1.0 / 1048576.0),
      // Sums of adjustments may pass 2^50 here: the exact path hands over
      // midway.
      grid("integers near 2^50", 0, 3, 1.0, 281474976710656),
      // The same with small steps between them: the hand-over comes
      // mid-phase.
      {"integers near 2^50 in small steps",
       [](R& r, int, int) {
         const std::int64_t big = below(r, 0, 3) * 281474976710656;
         return big + below(r, 0, 2);
       },
       1.0,
       {}},
      // Reduced costs up to 2^51: adjustments pass 2^50 and the exact path
      // hands over to the cell-by-cell steps midway.
      {"integers of +-2^50",
       [](R& r, int, int) {
         const std::int64_t values[] = {-1125899906842624, 0, 1, 2, 1125899906842624};
         return values[r() % 5];
       },
       1.0,
       {}},
      // Every fifth row is cheap in three columns only and 2^51 dearer in
      // the others: the adjustments that place those rows pass 2^50 after
      // phases of small ones, and the integer path hands over with columns
      // still waiting to be offered to every row.
      {"rows past 2^50",
       [](R& r, int i, int j) {
         if (i % 5 != 0) return below(r, 0, 99);
         return j < 3 ? std::int64_t{-1125899906842624} : 1125899906842624 - below(r, 0, 3);
       },
       1.0,
       {}},
      // Every uncovered row gains at every offer and every prime needs an
      // adjustment.
      {"Machol-Wien i*j", [](R&, int i, int j) { return std::int64_t{i + 1} * (j + 1); }, 1.0, {}},
      // Reduced costs past 2^24: the offers read the columns as doubles.
      {"Machol-Wien past 2^24", [](R&, int i, int j) { return std::int64_t{i + 1} * (j + 1) * 1048576; }, 1.0, {}},
      // Turned into 32-bit integers in place, a row at a time: a first row
      // of integers before halves (the rows before multiplied by 10), before
      // thirds (off every grid), before integers past 2^25.
      first_row_coarser("integers 0-49 in the first row, then halves", 0, 49, 199, 2, 2.0),
      first_row_coarser("integers 0-49 in the first row, then thirds", 0, 49, 299, 3, 3.0),
      first_row_coarser("integers 0-49 in the first row, then up to 10^8", 0, 49, 99999999, 1, 1.0),
      {"integers near 2^56",
       [](R& r, int, int) { return (std::int64_t{1} << 56) + 16 * integer(r, -3, 3); }, 1.0, {}},
      drawn("integers of 16-18 digits", [](R& r) { return std::floor(uniform(r, 1e15, 1e18)); }),
      // ------------------------------------------------------------ decimals
      grid("one decimal", 0, 39, 10.0),
      grid("tenths 0-0.3", 0, 3, 10.0),
      grid("tenths 0-0.4", 0, 4, 10.0),
      grid("tenths 0-2.9", 0, 29, 10.0),
      grid("tenths 0-6", 0, 60, 10.0),
      grid("tenths -3..3", -30, 30, 10.0),
      {"tenths -99.9..99.9", [](R& r, int, int) { return integer(r, -999, 999); }, 10.0, {}},
      grid("hundredths 0-1.19", 0, 119, 100.0),
      grid("hundredths 0-2.99", 0, 299, 100.0),
      grid("hundredths 0-9.99", 0, 999, 100.0),
      {"hundredths 0-99.99", [](R& r, int, int) { return integer(r, 0, 9999); }, 100.0, {}},
      // Near the bounds of the exact scale's widths.
      {"hundredths of 15 digits", [](R& r, int, int) { return integer(r, 1, 999999999999999); }, 100.0, {}},
      {"hundredths below 2^47", [](R& r, int, int) { return integer(r, 1, std::int64_t{1} << 47); }, 100.0, {}},
      {"halves to 2^50", [](R& r, int, int) { return 2 * integer(r, 1, std::int64_t{1} << 50) + 1; }, 2.0, {}},
      {"1e-12 steps up to 1e3", [](R& r, int, int) { return integer(r, 1, 999999999999999); }, 1e12, {}},
      // 0, 0.1, 0.2, 0.3 and those plus 0.3: ties between sums of
      // different decimals.
      {"decimal ties", [](R& r, int, int) { return below(r, 0, 3) * 10 + below(r, 0, 1) * 30; }, 100.0, {}},
      grid("hundredths -0.2..0.2", -20, 20, 100.0),
      grid("thousandths -0.02..0.02", -20, 20, 1000.0),
      {"thousandths -99.999..99.999", [](R& r, int, int) { return integer(r, -99999, 99999); }, 1000.0, {}},
      {"steps of 5e-5", [](R& r, int, int) { return 5 * integer(r, 0, 20000); }, 100000.0, {}},
      grid("0-3 times 1e-12", 0, 3, 1e12),
      {"multiples of 1e-12 below 1e-6", [](R& r, int, int) { return integer(r, 1, 999999); }, 1e12, {}},
      // 10^9 and a few thousandths: many digits, small steps.
      grid("large with small steps", 1000000000000, 1000000000002, 1000.0),
      {"1e12 plus hundredths", [](R& r, int, int) { return 100000000000000 + integer(r, 0, 999); }, 100.0, {}},
      drawn("1e12 plus eighths", [](R& r) { return 1e12 + 0.125 * static_cast<double>(integer(r, 0, 99)); }),
      drawn("15 digits",
            [](R& r) {
              return static_cast<double>(integer(r, 100000000000000, 999999999999999)) *
                     std::pow(10.0, static_cast<double>(integer(r, -20, 5)));
            }),
      drawn("huge decimals", [](R& r) { return static_cast<double>(integer(r, 1, 999)) * 1e20; }),
      // ------------------------------------------- dyadic and other fractions
      grid("dyadic", 0, 63, 16.0),
      grid("halves 0-4.5", 0, 9, 2.0),
      grid_beside("quarters -1..2", -1.0, 0, 12, 4.0),
      grid("sixteenths 0-2.5", 0, 40, 16.0),
      grid("quarters -10..10", -40, 40, 4.0),
      grid("0-4 times 2^-38", 0, 4, 274877906944.0),
      drawn("multiples of 2^-38 below 4",
            [](R& r) { return std::ldexp(static_cast<double>(integer(r, 1, std::int64_t{1} << 40)), -38); }),
      // Dyadic reals with 40 significant bits: the double way, exactly known.
      grid("dyadic reals of 40 bits", 0, 1099511627775, 1099511627776.0),
      grid("thirds", -20, 20, 3.0),
      grid("thirds 0-2/3", 0, 2, 3.0),
      grid("multiples of 1/997 to 1", 0, 999, 997.0),
      // The first row on the grid of integers or halves, the others finer:
      // the copy on the first row's grid is made again.
      first_row_coarser("halves in the first row, then quarters", -20, 20, 20, 2, 4.0),
      first_row_coarser("integers in the first row, then thirds", -20, 20, 20, 3, 3.0),
      // ------------------------------------------------------- signed zeros
      // x + (-0.0) and x - (+0.0) must leave signed zeros alone.
      drawn("signed zeros", [](R& r) { return r() % 3 ? (r() % 2 ? -0.0 : 0.0) : double(r() % 3); }),
      drawn("signed zeros and small reals",
            [](R& r) {
              const auto k = r() % 6;
              return k < 2 ? -0.0 : k < 4 ? 0.0 : uniform_cost(r) * 1e-3;
            }),
      drawn("plus and minus zero", [](R& r) { return integer(r, 0, 1) == 0 ? 0.0 : -0.0; }),
      // --------------------------------------------------------------- reals
      // The deferred adjustments.
      drawn("reals", [](R& r) { return uniform_cost(r); }),
      drawn("reals with ties", [](R& r) { return double(r() % 5) * 0.1 + 0.05; }),
      drawn("reals with seven ties", [](R& r) { return double(r() % 7) * 0.1 + 0.05; }),
      drawn("17-digit reals, signed and scaled", [](R& r) { return uniform(r, -1.0, 1.0) * 1000.0; }),
      // Magnitudes far apart: the offers' rounding bound is wide for the
      // small values.
      drawn("mixed magnitudes",
            [](R& r) {
              const double scales[] = {1e-9, 1e-3, 1.0, 1e3, 1e9};
              return uniform_cost(r) * scales[r() % 5];
            }),
      // One row per adjustment-heavy phase: a few values with a fractional
      // part make the costs real, the rest are near-ties.
      drawn("near-ties", [](R& r) { return 1.0 + double(r() % 3) * 1e-15 + (r() % 50 == 0 ? 0.3 : 0.0); }),
      // One value everywhere: the offers' copy in steps has a range of 0.
      drawn("equal reals", [](R&) { return 0.25; }),
      // Reals that tie: a few square roots, or 0.1 beside a tiny power of two.
      drawn("square roots of 0-8", [](R& r) { return std::sqrt(static_cast<double>(r() % 9)); }),
      drawn("0.1 beside 2^-60", [](R& r) { return r() % 2 ? 0.1 : std::ldexp(1.0, -60); }),
      // Large, off every grid.
      drawn("1e13 in steps off every grid",
            [](R& r) {
              const double u = static_cast<double>(r() % 1000000) / 1000000.0;
              return u * 1e13 + static_cast<double>(r() % 7);
            }),
      drawn("beside powers of ten",
            [](R& r) {
              const double p = std::pow(10.0, static_cast<double>(integer(r, -10, 20)));
              return integer(r, 0, 1) == 0 ? std::nextafter(p, 0.0) : std::nextafter(p, 1e300);
            }),
      drawn("tiny", [](R& r) { return uniform(r, 1.0, 2.0) * 1e-300; }),
      drawn("subnormal", [](R& r) { return 5e-324 * static_cast<double>(integer(r, 1, 1000)); }),
      drawn("huge", [](R& r) { return uniform(r, 1.0, 2.0) * 1e300; }),
      drawn("not finite",
            [](R& r) {
              return integer(r, 0, 1) == 0 ? std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::quiet_NaN();
            }),
      // Magnitudes that mix, each drawn from a few values so that ties form;
      // the exact scale then needs more than 128 bits for most of them.
      drawn("1e-20 beside 1e20", [](R& r) { return pick(r, {1e-20, 2e-20, 3e-20, 1e20, 2e20, 0}); }),
      drawn("17-digit reals beside 1e9 sentinels",
            [](R& r) {
              return r() % 4 == 0 ? 1e9 : pick(r, {0.1234567890123456789, 0.98765432109876543, 0.5, 0.25 + 1e-17});
            }),
      drawn("decimals beside 1e6 and 1e9", [](R& r) { return pick(r, {0.1, 0.2, 0.3, 1e6, 1e9, 0.7}); }),
      drawn("1e-300 beside 1e300", [](R& r) { return pick(r, {1e-300, 2e-300, 1e300, 5e-324, 0.5}); }),
      drawn("negative, mixed", [](R& r) { return pick(r, {-1e40, -0.1, 0.2, 1e40, 5.0}); }),
  };
  return kinds;
}

// The kind of that name; a misspelt name ends the test program.
inline const CostKind& cost_kind(const std::string& name) {
  for (const CostKind& kind : cost_kinds()) {
    if (kind.name == name) return kind;
  }
  std::cerr << "no cost kind named " << name << "\n";
  std::abort();
}

// The kinds of those names, in that order.
inline std::vector<CostKind> cost_kinds(std::initializer_list<const char*> names) {
  std::vector<CostKind> kinds;
  for (const char* name : names) kinds.push_back(cost_kind(name));
  return kinds;
}

// A rows x columns matrix of the kind, drawn row by row.
inline Matrix<double> generate(const CostKind& kind, int rows, int columns, std::mt19937_64& random) {
  Matrix<double> m;
  m.resize(rows, columns);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) m(i, j) = kind.draw(random, i, j);
  return m;
}

// A cost as a file would hold it: the shortest decimal that reads back as
// the same double (integers without a point, 0.37 as "0.37").
inline std::string cost_text(double cost) {
  char text[40];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, cost);
    if (std::strtod(text, nullptr) == cost) break;
  }
  return text;
}

// The matrix in the paired cost matrix format, each cost as cost_text
// writes it.
inline std::string matrix_text(const Matrix<double>& m) {
  std::string text = std::to_string(m.m_rows) + " " + std::to_string(m.m_columns) + "\n";
  for (int i = 0; i < m.m_rows; i++) {
    for (int j = 0; j < m.m_columns; j++) text += cost_text(m.m_matrix[i][j]) + " ";
    text += "\n";
  }
  return text;
}

// The costs of a grid of the kind's units.
inline Matrix<double> costs_of(const CostKind& kind, const Grid& units) {
  Matrix<double> m;
  m.resize(static_cast<int>(units.size()), static_cast<int>(units[0].size()));
  for (int i = 0; i < m.m_rows; i++)
    for (int j = 0; j < m.m_columns; j++) m(i, j) = kind.value(units[i][j]);
  return m;
}

// The units of a rows x columns matrix of a grid kind, drawn row by row.
inline Grid draw_units(const CostKind& kind, int rows, int columns, std::mt19937_64& random) {
  if (!kind.on_grid()) {
    std::cerr << "cost kind " << kind.name << " has no grid\n";
    std::abort();
  }
  Grid units(static_cast<std::size_t>(rows), std::vector<std::int64_t>(static_cast<std::size_t>(columns)));
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) units[i][j] = kind.units(random, i, j);
  return units;
}

// The units of a random problem of a grid kind: 1 to max_rows rows, and a
// third of the time up to 3 columns more than rows.
inline Grid random_problem(std::mt19937_64& random, const CostKind& kind, int max_rows) {
  const int rows = 1 + static_cast<int>(random() % static_cast<unsigned>(max_rows));
  const int columns = rows + static_cast<int>(random() % 3 == 0 ? random() % 4 : 0);
  return draw_units(kind, rows, columns, random);
}

}  // namespace coopt

#endif
