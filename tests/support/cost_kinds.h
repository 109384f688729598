// The kinds of costs that the differential tests generate, one table for
// all of them: each kind draws cell (row, column) from a random stream.
//
//   const CostKind& kind = cost_kind("reals");
//   Matrix<double> m = generate(kind, 300, 300, random);
#ifndef COOPT_TESTS_COST_KINDS_H
#define COOPT_TESTS_COST_KINDS_H

#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "matrix.h"

namespace coopt {

struct CostKind {
  std::string name;
  std::function<double(std::mt19937_64& random, int row, int column)> cost;
};

inline double uniform_cost(std::mt19937_64& r) { return std::uniform_real_distribution<double>(0, 1)(r); }

inline const std::vector<CostKind>& cost_kinds() {
  using R = std::mt19937_64;
  static const std::vector<CostKind> kinds = {
      // Integers: exact sums, the offsets' path.
      {"integers with many ties", [](R& r, int, int) { return double(r() % 4); }},
      // About as many zeros per column as the integer path lists: some
      // columns are offered only where they hold a 0, the others to every row.
      {"integers 0-9", [](R& r, int, int) { return double(r() % 10); }},
      {"integers 0-99", [](R& r, int, int) { return double(r() % 100); }},
      {"integers 0-99999", [](R& r, int, int) { return double(r() % 100000); }},
      {"negative integers", [](R& r, int, int) { return double(int(r() % 21) - 10); }},
      {"a million and more", [](R& r, int, int) { return 1e6 + double(r() % 4) * 5e5; }},
      {"huge integers", [](R& r, int, int) { return double(r() % 1000) * 1e12; }},
      // Sums of adjustments may pass 2^50 here: the exact path hands over
      // midway.
      {"integers near 2^50", [](R& r, int, int) { return double(r() % 4) * 281474976710656.0; }},
      // The same with small steps between them: the hand-over comes
      // mid-phase.
      {"integers near 2^50 in small steps",
       [](R& r, int, int) { return double(r() % 4) * 281474976710656.0 + double(r() % 3); }},
      // Reduced costs up to 2^51: adjustments pass 2^50 and the exact path
      // hands over to the cell-by-cell steps midway.
      {"integers of +-2^50",
       [](R& r, int, int) {
         const double values[] = {-1125899906842624.0, 0.0, 1.0, 2.0, 1125899906842624.0};
         return values[r() % 5];
       }},
      // Every fifth row is cheap in three columns only and 2^51 dearer in
      // the others: the adjustments that place those rows pass 2^50 after
      // phases of small ones, and the integer path hands over with columns
      // still waiting to be offered to every row.
      {"rows past 2^50",
       [](R& r, int i, int j) {
         if (i % 5 != 0) return double(r() % 100);
         return j < 3 ? -1125899906842624.0 : 1125899906842624.0 - double(r() % 4);
       }},
      // Every uncovered row gains at every offer and every prime needs an
      // adjustment.
      {"Machol-Wien i*j", [](R&, int i, int j) { return double(i + 1) * double(j + 1); }},
      // Reduced costs past 2^24: the offers read the columns as doubles.
      {"Machol-Wien past 2^24",
       [](R&, int i, int j) { return double(i + 1) * double(j + 1) * 1048576.0; }},
      // x + (-0.0) and x - (+0.0) must leave signed zeros alone.
      {"signed zeros",
       [](R& r, int, int) { return r() % 3 ? (r() % 2 ? -0.0 : 0.0) : double(r() % 3); }},
      {"signed zeros and small reals",
       [](R& r, int, int) {
         const auto k = r() % 6;
         return k < 2 ? -0.0 : k < 4 ? 0.0 : uniform_cost(r) * 1e-3;
       }},
      // Reals: the deferred adjustments.
      {"one decimal", [](R& r, int, int) { return double(r() % 40) / 10.0; }},
      {"dyadic", [](R& r, int, int) { return double(r() % 64) / 16.0; }},
      {"reals", [](R& r, int, int) { return uniform_cost(r); }},
      {"reals with ties", [](R& r, int, int) { return double(r() % 5) * 0.1 + 0.05; }},
      {"reals with seven ties", [](R& r, int, int) { return double(r() % 7) * 0.1 + 0.05; }},
      // Magnitudes far apart: the offers' rounding bound is wide for the
      // small values.
      {"mixed magnitudes",
       [](R& r, int, int) {
         const double scales[] = {1e-9, 1e-3, 1.0, 1e3, 1e9};
         return uniform_cost(r) * scales[r() % 5];
       }},
      // One row per adjustment-heavy phase: a few values with a fractional
      // part make the costs real, the rest are near-ties.
      {"near-ties",
       [](R& r, int, int) { return 1.0 + double(r() % 3) * 1e-15 + (r() % 50 == 0 ? 0.3 : 0.0); }},
      // One value everywhere: the offers' copy in steps has a range of 0.
      {"equal reals", [](R&, int, int) { return 0.25; }},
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

// A rows x columns matrix of the kind, drawn row by row.
inline Matrix<double> generate(const CostKind& kind, int rows, int columns, std::mt19937_64& random) {
  Matrix<double> m;
  m.resize(rows, columns);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) m(i, j) = kind.cost(random, i, j);
  return m;
}

}  // namespace coopt

#endif
