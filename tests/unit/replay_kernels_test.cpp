// The deferred solve's vector kernels, each width against the adjustments
// written out cell by cell, bit for bit. The solve tests run only the widest
// width the machine has; these run every width it can.
#include "munkres_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace coopt;

// The narrow width always runs; the wide one joins only where supported() reports it, so the tests
// also pass through on machines without it.
std::vector<VectorWidth> widths() {
  std::vector<VectorWidth> result{VectorWidth::narrow};
  if (supported(VectorWidth::wide)) result.push_back(VectorWidth::wide);
  return result;
}

// Values of every scale, so that the additions round, with signed zeros.
double random_value(std::mt19937_64& random) {
  // The scales are far enough apart for small terms to vanish: a value near 2^-40 added to one
  // near 1e6 is rounded away entirely. Adding in another order can therefore change the bits.
  switch (random() % 6) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return std::uniform_real_distribution<double>(0.0, 1.0)(random);
    case 3: return std::uniform_real_distribution<double>(-1e6, 1e6)(random);
    case 4: return std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(random), -40);
    default: return static_cast<double>(random() % 100);
  }
}

TEST(ReplayKernels, EveryWidthGivesTheCellByCellBits) {
  std::mt19937_64 random(7);
  for (int columns : {1, 31, 32, 33, 64, 95, 257}) {
    for (int trial = 0; trial < 300; trial++) {
      const int count = 1 + static_cast<int>(random() % 12);
      std::vector<double> delta(count + 1, 0.0);
      // Adjustments are numbered from 1, so delta[0] is only padding. fabs keeps them non-negative
      // and turns -0.0 into 0.0.
      for (int k = 1; k <= count; k++) delta[k] = std::fabs(random_value(random));
      std::vector<double> uncover_at(columns);
      std::vector<int> whole_uncover_at(columns);
      for (int j = 0; j < columns; j++) {
        // Most columns stay covered; the rest are uncovered at some count.
        whole_uncover_at[j] = random() % 3 == 0 ? static_cast<int>(random() % (count + 1)) : INT_MAX;
        // Never uncovered becomes count + 1 here: with count 5, INT_MAX turns into 6.0, which no k
        // up to 5 exceeds.
        uncover_at[j] = whole_uncover_at[j] == INT_MAX ? count + 1.0 : whole_uncover_at[j];
      }
      // The division rounds down, so columns after the last whole group get no entry.
      std::vector<int> group_first(columns / REPLAY_GROUP);
      for (std::size_t g = 0; g < group_first.size(); g++) {
        auto begin = whole_uncover_at.begin() + static_cast<std::ptrdiff_t>(g) * REPLAY_GROUP;
        group_first[g] = *std::min_element(begin, begin + REPLAY_GROUP);
      }
      PhaseLog log{delta.data(), count, uncover_at.data(), group_first.data(), columns};
      std::vector<std::uint8_t> masks;
      fill_uncover_masks(log, masks);
      // The pointer is taken only after the fill, because masks starts out empty and its storage
      // is allocated there.
      log.uncover_masks = masks.data();
      // applied may equal count; then no adjustment is left and the row must come back unchanged.
      const int applied = static_cast<int>(random() % (count + 1));
      const int cover_at = random() % 3 == 0 ? INT_MAX : static_cast<int>(random() % (count + 1));

      std::vector<double> start(columns);
      for (double& x : start) x = random_value(random);
      std::vector<double> expected = start;
      for (int j = 0; j < columns; j++) {
        // With count 4, applied 1, cover_at 2 and uncover_at 3, step 2 does nothing, step 3 adds,
        // and step 4 adds and then subtracts. That last pair is not skipped, since x + d - d can
        // round to something other than x.
        for (int k = applied + 1; k <= count; k++) {
          if (k > cover_at) expected[j] = expected[j] + delta[k];
          if (k > whole_uncover_at[j]) expected[j] = expected[j] - delta[k];
        }
      }
      for (VectorWidth width : widths()) {
        std::vector<double> row = start;
        replay_row(row.data(), applied, cover_at, log, width);
        for (int j = 0; j < columns; j++) {
          // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
          ASSERT_EQ(std::bit_cast<std::uint64_t>(row[j]), std::bit_cast<std::uint64_t>(expected[j]))
              << "width " << static_cast<int>(width) << ", " << columns << " columns, trial "
              << trial << ", column " << j;
        }
      }
    }
  }
}

// The bounds from either copy of the starting matrix: floats, or steps of a
// power of two.
template <typename Base>
void check_bounds(std::mt19937_64& random, double scale) {
  for (int rows : {1, 7, 8, 9, 16, 100, 1001}) {
    for (int trial = 0; trial < 50; trial++) {
      std::vector<Base> base(rows);
      std::vector<double> dual(rows), floor(rows), above(rows);
      for (int i = 0; i < rows; i++) {
        // Integer bases draw from 0 to 65535 directly, as converting a negative random_value to an
        // unsigned type would be undefined.
        base[i] = std::is_same_v<Base, float> ? static_cast<Base>(random_value(random))
                                              : static_cast<Base>(random() % 65536);
        dual[i] = random_value(random);
        // A covered row's floor is -inf; a row without a least value has +inf.
        const int kind = static_cast<int>(random() % 5);
        // A floor of -inf lies below every finite bound, so the cell is never read; +inf is never
        // exceeded, so it always is.
        floor[i] = kind == 0 ? -INFINITY : kind == 1 ? INFINITY : random_value(random);
        above[i] = random() % 4 == 0 ? INFINITY : random_value(random);
      }
      const double shift = random_value(random);
      std::vector<double> expected_above = above;
      // 1: read the cell; 2: above lowered (marked only when asked); 0: else.
      std::vector<char> expected_marks(rows);
      for (int i = 0; i < rows; i++) {
        // The grouping matters: adding dual before subtracting shift fixes how the result rounds,
        // and the kernels must match it to the last bit.
        const double bound = (static_cast<double>(base[i]) * scale + dual[i]) - shift;
        // For bound 5: floor 8 means read the cell (1); floor 3 with above 9 lowers above to 5
        // (2); floor 3 with above 4 changes nothing (0). A bound equal to the floor is still read,
        // and one equal to above does not lower it.
        const bool skip = bound > floor[i];
        const bool lower = skip && bound < expected_above[i];
        if (lower) expected_above[i] = bound;
        expected_marks[i] = static_cast<char>(skip ? (lower ? 2 : 0) : 1);
      }
      for (VectorWidth width : widths()) {
        for (bool mark_lowered : {false, true}) {
          SCOPED_TRACE("width " + std::to_string(static_cast<int>(width)) + ", rows " +
                       std::to_string(rows) + ", scale " + std::to_string(scale) +
                       (mark_lowered ? ", lowered rows marked" : ""));
          std::vector<double> got_above = above;
          // 7 is none of the marks, so an entry the kernel leaves unwritten fails the comparison.
          std::vector<char> read(rows, 7);
          bound_offers(base.data(), scale, dual.data(), shift, floor.data(), got_above.data(),
                       read.data(), rows, mark_lowered, width);
          for (int i = 0; i < rows; i++) {
            // Without mark_lowered a lowered row reports 0 instead of 2, yet its above value must
            // still have dropped.
            ASSERT_EQ(read[i], mark_lowered || expected_marks[i] != 2 ? expected_marks[i] : 0)
                << "row " << i;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got_above[i]),
                      std::bit_cast<std::uint64_t>(expected_above[i]))
                << "row " << i;
          }
        }
      }
    }
  }
}

TEST(ReplayKernels, EveryWidthBoundsTheOffersAlike) {
  std::mt19937_64 random(11);
  check_bounds<float>(random, 1.0);
  // Powers of two scale a 16-bit step exactly, leaving only the addition and the subtraction to
  // round.
  for (double scale : {0x1p-30, 0x1p-15, 1.0, 0x1p+20}) check_bounds<std::uint16_t>(random, scale);
}

}  // namespace
