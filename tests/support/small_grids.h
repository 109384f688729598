// Small random problems of grid kinds (cost_kinds.h) for the tests whose
// oracle enumerates every assignment:
//
//   for_each_small_grid(cost_kinds({"integers 0-2", "tenths -3..3"}), 120, random,
//                       [&](const CostKind& kind, const Grid& units, const std::string& what) {
//                         ... ASSERT_EQ(..., brute_force_regrets(units)...) << what;
//                       });
#ifndef COOPT_TESTS_SMALL_GRIDS_H
#define COOPT_TESTS_SMALL_GRIDS_H

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/cost_kinds.h"

// For each of the kinds, trials grids of its units, 1 to 4 rows and 0 to 3
// columns more (up to 4 x 7), drawn shape first, each with a description
// for the failure messages; the first fatal failure ends the loop.
template <class Check>
void for_each_small_grid(const std::vector<coopt::CostKind>& kinds, int trials, std::mt19937_64& random,
                         Check check) {
  for (const coopt::CostKind& kind : kinds) {
    for (int trial = 0; trial < trials; trial++) {
      const int rows = 1 + static_cast<int>(random() % 4);
      const int columns = rows + static_cast<int>(random() % 4);
      const coopt::Grid units = coopt::draw_units(kind, rows, columns, random);
      check(kind, units,
            kind.name + " trial " + std::to_string(trial) + " " + std::to_string(rows) + "x" + std::to_string(columns));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

#endif
