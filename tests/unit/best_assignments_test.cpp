// The k best assignments against every assignment enumerated, for small
// square and wide matrices of tied, decimal and negative costs; the limits
// k and within; the refinements' switches; the decimal text of totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/int128_text.h"
#include "best_assignments.h"
#include "path_shadow.h"
#include "exact_costs.h"

namespace {

using Grid = std::vector<std::vector<std::int64_t>>;

// Lays the rows end to end, so entry (i, j) lands at i * columns + j, the layout handed to
// best_assignments together with the two dimensions. T(x) widens each 64-bit entry when T is
// __int128.
template <class T>
std::vector<T> flat(const Grid& grid) {
  std::vector<T> values;
  for (const auto& row : grid)
    for (const std::int64_t x : row) values.push_back(T(x));
  return values;
}

// Runs the search on a small grid in the number type T, with only the limits a test cares about.
// The grid needs at least one row, because the width is read from grid[0]; the zero-row case
// therefore calls coopt::best_assignments directly.
template <class T>
coopt::BestAssignments<T> best_of(const Grid& grid, std::size_t k,
                                  std::optional<std::int64_t> within = std::nullopt,
                                  coopt::BestTuning tuning = {}) {
  const std::vector<T> values = flat<T>(grid);
  coopt::BestLimits<T> limits;
  limits.k = k;
  // Tests whether a gap was given, not its value: a gap of 0 is a real limit that keeps only the
  // ties of the optimum, while nullopt leaves limits.within as it was constructed.
  if (within) limits.within = T(*within);
  limits.tuning = tuning;
  return coopt::best_assignments(values.data(), static_cast<int>(grid.size()),
                                 static_cast<int>(grid[0].size()), limits);
}

// The oracle the searches are compared with: one cost per enumerated assignment, equal costs kept
// as often as they occur, so entry r is the cost that rank r must have. For {{1, 2}, {3, 5}} the
// assignments cost 1 + 5 and 2 + 3, which gives {5, 6}.
std::vector<std::int64_t> sorted_costs(const Grid& grid) {
  std::vector<std::int64_t> costs;
  for (const Enumerated& e : all_assignments(grid)) costs.push_back(e.cost);
  std::sort(costs.begin(), costs.end());
  return costs;
}

// The list is the k least of the enumeration: its costs, with multiplicity,
// in ascending order; distinct alignments, each costing what it states.
template <class T>
void expect_k_least(const Grid& grid, const coopt::BestAssignments<T>& best, std::size_t k,
                    const std::string& where) {
  const std::vector<std::int64_t> all = sorted_costs(grid);
  // When k exceeds the number of assignments the list must hold all of them and no more: a 1x1
  // grid asked for 7 has to return 1.
  const std::size_t expected = std::min(k, all.size());
  // Guards the indexing of best.ranked below. A failed ASSERT leaves only this helper, so the
  // calling test goes on to its next case.
  ASSERT_EQ(best.ranked.size(), expected) << where;
  std::set<std::vector<int>> seen;
  for (std::size_t r = 0; r < expected; r++) {
    const auto& ranked = best.ranked[r];
    // Compared inside EXPECT_TRUE and printed through text() because T may be __int128, which
    // standard streams do not print.
    EXPECT_TRUE(ranked.total == T(all[r])) << where << " rank " << r << ": "
                                           << text(static_cast<__int128>(ranked.total))
                                           << " for " << all[r];
    ASSERT_EQ(ranked.column_of_row.size(), grid.size()) << where;
    // Adds up the alignment's own entries in the grid, so a right total attached to a wrong
    // alignment is caught as well.
    EXPECT_EQ(exact_cost(grid, ranked.column_of_row), all[r]) << where << " rank " << r;
    // A set drops repeats, so it is as large as the number of rows only if no two rows share a
    // column.
    std::set<int> columns(ranked.column_of_row.begin(), ranked.column_of_row.end());
    EXPECT_EQ(columns.size(), grid.size()) << where << " rank " << r << ": a column twice";
    // Ties may share a total but not an alignment: insert reports false when an earlier rank
    // already held the same columns.
    EXPECT_TRUE(seen.insert(ranked.column_of_row).second) << where << " rank " << r << " repeats";
  }
  // Running out of assignments before k, or stopping at the gap, still counts as optimal.
  EXPECT_EQ(best.status, coopt::SolveStatus::optimal) << where;
}

// Both ends of the range are inclusive. The entries are drawn row by row from the caller's
// generator, so a change in the number of draws here shifts every later grid of the same test.
Grid random_grid(std::mt19937_64& random, int rows, int columns, std::int64_t low,
                 std::int64_t high) {
  std::uniform_int_distribution<std::int64_t> cost(low, high);
  Grid grid(rows, std::vector<std::int64_t>(columns));
  for (auto& row : grid)
    for (auto& x : row) x = cost(random);
  return grid;
}

// Few values: ties everywhere; many values: few ties; negative costs.
const std::vector<coopt::CostKind> kKinds = coopt::cost_kinds({"integers 0-2", "integers 0-99", "negative integers"});

TEST(BestAssignments, KLeastOfEveryAssignmentSquareAndWide) {
  std::mt19937_64 random(24);
  for (const coopt::CostKind& kind : kKinds) {
    for (int rows = 1; rows <= 5; rows++) {
      // Widths run from square to three columns more, capped at 7 to keep the enumeration small:
      // the largest shape, 5x7, has 7 * 6 * 5 * 4 * 3 = 2520 assignments.
      for (int columns = rows; columns <= std::min(7, rows + 3); columns++) {
        for (int trial = 0; trial < 4; trial++) {
          const Grid grid = coopt::draw_units(kind, rows, columns, random);
          const std::size_t count = all_assignments(grid).size();
          const std::string where = kind.name + " " + std::to_string(rows) + "x" +
                                    std::to_string(columns) + " #" + std::to_string(trial);
          // Covers the optimum alone, short lists, the complete list and a request for more than
          // exists. On the smallest grids 2 and 7 already exceed the count, which expect_k_least
          // allows for.
          for (const std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{7}, count,
                                      count + 3}) {
            expect_k_least(grid, best_of<std::int64_t>(grid, k), k, where);
          }
          expect_k_least(grid, best_of<__int128>(grid, count), count, where + " (128 bits)");
          coopt::BestTuning shadowed;
          // A threshold of 0 columns asks for the shadows even at these small widths; the run just
          // before keeps the default threshold.
          shadowed.shadowed_from_columns = 0;
          expect_k_least(grid, best_of<__int128>(grid, count, std::nullopt, shadowed), count,
                         where + " (128 bits, shadowed)");
        }
      }
    }
  }
}

// Far wider than rows + k: the search keeps only each row's rows + k - 1
// least columns, ties at the edge of that set included.
TEST(BestAssignments, KLeastOfVeryWideMatrices) {
  std::mt19937_64 random(31);
  for (const coopt::CostKind& kind : kKinds) {
    for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{1, 12}, {2, 11}, {3, 12}}) {
      for (int trial = 0; trial < 3; trial++) {
        const Grid grid = coopt::draw_units(kind, rows, columns, random);
        const std::string where = kind.name + " " + std::to_string(rows) + "x" +
                                  std::to_string(columns) + " #" + std::to_string(trial);
        // The largest k still leaves columns to drop in each shape: 3x12 keeps 3 + 9 - 1 = 11 of
        // 12, 2x11 keeps 10 of 11 and 1x12 keeps 9 of 12. A larger k or a narrower shape could
        // stop exercising the reduction.
        for (const std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{9}}) {
          expect_k_least(grid, best_of<std::int64_t>(grid, k), k, where);
        }
      }
    }
  }
}

// 128-bit costs with a common part of 2^100: the doubles that screen the
// paths' offers cannot tell them apart (or, at 2^60 a unit, only some), so
// the comparisons fall to the exact values; the list must still be the k
// least with multiplicity, square and wide, ties and negatives, eager and
// from scratch too (the shadows asked for at every width).
TEST(BestAssignments, CostsBeyondADoublesPrecisionDecidedExactly) {
  std::mt19937_64 random(41);
  // Neighbouring doubles at 2^100 lie 2^48 apart, so costs a few units of 1 apart round to the
  // same double, whereas a unit of 2^60 spans 4096 such steps.
  const __int128 common = static_cast<__int128>(1) << 100;
  for (const coopt::CostKind& kind : kKinds) {
    for (int trial = 0; trial < 12; trial++) {
      // Rows cycle through 1 to 6 and the extra columns through 0 to 3. The last trial is the
      // largest, 6x9 with 9 * 8 * 7 * 6 * 5 * 4 = 60480 assignments, all of them listed, so
      // raising either range gets expensive quickly.
      const int rows = 1 + trial % 6;
      const int columns = rows + trial % 4;
      const Grid grid = coopt::draw_units(kind, rows, columns, random);
      const std::vector<std::int64_t> all = sorted_costs(grid);
      for (const __int128 unit : {__int128{1}, static_cast<__int128>(1) << 60}) {
        std::vector<__int128> values;
        for (const auto& row : grid)
          for (const std::int64_t x : row) values.push_back(common + unit * x);
        coopt::BestLimits<__int128> limits;
        // More than there are, so the entire ranking is compared and not just its head.
        limits.k = all.size() + 2;
        // The periods 3 and 4 of these two switches have no common factor, so the twelve trials
        // meet all four combinations; both are off together only in trial 9.
        limits.tuning.lazy = trial % 3 != 0;
        limits.tuning.inherit_duals = trial % 4 != 1;
        limits.tuning.shadowed_from_columns = 0;
        const auto best = coopt::best_assignments(values.data(), rows, columns, limits);
        // The same limits again with the threshold just above this width, which turns the shadows
        // off and gives the exact search to compare with.
        limits.tuning.shadowed_from_columns = columns + 1;
        const auto exact = coopt::best_assignments(values.data(), rows, columns, limits);
        const std::string where = kind.name + " " + std::to_string(rows) + "x" +
                                  std::to_string(columns) + " #" + std::to_string(trial);
        ASSERT_EQ(best.ranked.size(), all.size()) << where;
        std::set<std::vector<int>> seen;
        for (std::size_t r = 0; r < all.size(); r++) {
          const auto& ranked = best.ranked[r];
          // An assignment takes one entry from each row, so the common part is added rows times
          // and the rest is unit times the small grid's cost. The order is thus that of the small
          // grid, whose enumeration serves as the oracle. The sums stay near 6 * 2^100, far inside
          // 128 bits.
          EXPECT_TRUE(ranked.total == common * rows + unit * all[r]) << where << " rank " << r;
          EXPECT_EQ(exact_cost(grid, ranked.column_of_row), all[r]) << where << " rank " << r;
          EXPECT_TRUE(seen.insert(ranked.column_of_row).second) << where << " rank " << r;
          // The shadows change nothing: the exact search's list, in its order.
          EXPECT_EQ(ranked.column_of_row, exact.ranked[r].column_of_row) << where << " rank " << r;
        }
      }
    }
  }
}

TEST(BestAssignments, EverySwitchOfTheRefinementsGivesTheSameCosts) {
  std::mt19937_64 random(7);
  for (int trial = 0; trial < 30; trial++) {
    const int rows = 1 + trial % 5;
    const int columns = rows + trial % 3;
    // The row, column and sign cycles have lengths 5, 3 and 2, so the 30 trials give each of the
    // 15 shapes once with costs 0 to 3 and once with costs -3 to 3.
    const Grid grid = random_grid(random, rows, columns, trial % 2 ? -3 : 0, 3);
    // Each bit of the mask is one switch, so 0 to 7 covers every combination; mask 5, for example,
    // sets inherit_duals and lazy but not order_partition.
    for (int mask = 0; mask < 8; mask++) {
      coopt::BestTuning tuning;
      tuning.inherit_duals = mask & 1;
      tuning.order_partition = mask & 2;
      tuning.lazy = mask & 4;
      // Cuts the list short on the larger shapes (5x5 has 120 assignments) and exceeds the count
      // on the smaller ones. Only costs are compared between switches, since ties at the cut may
      // be filled by different alignments.
      const std::size_t k = 40;
      expect_k_least(grid, best_of<std::int64_t>(grid, k, std::nullopt, tuning), k,
                     "switches " + std::to_string(mask) + " trial " + std::to_string(trial));
    }
  }
}

TEST(BestAssignments, WithinStopsExactlyAtTheGapTiesIncluded) {
  std::mt19937_64 random(11);
  for (int trial = 0; trial < 40; trial++) {
    const int rows = 2 + trial % 4;
    const int columns = rows + trial % 3;
    const Grid grid = random_grid(random, rows, columns, -2, 4);
    const std::vector<std::int64_t> all = sorted_costs(grid);
    // From the ties of the optimum alone (0) to the whole range, where the gap reaches the dearest
    // assignment and must exclude nothing.
    for (const std::int64_t gap : {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, all.back() - all.front()}) {
      // Counts the costs up to and including least + gap. With costs {5, 6, 6, 9} and a gap of 1,
      // upper_bound stops at the 9 and gives 3.
      const std::size_t inside = static_cast<std::size_t>(
          std::upper_bound(all.begin(), all.end(), all.front() + gap) - all.begin());
      // k is above the number of assignments, so only the gap can end the list; expect_k_least
      // then takes the inside count as its k.
      const auto best = best_of<std::int64_t>(grid, all.size() + 1, gap);
      expect_k_least(grid, best, inside, "within " + std::to_string(gap));
      // k below the count inside the gap: k wins.
      if (inside > 1) {
        EXPECT_EQ(best_of<std::int64_t>(grid, inside - 1, gap).ranked.size(), inside - 1);
      }
    }
  }
}

TEST(BestAssignments, EdgesAndBadArguments) {
  const Grid grid = {{1, 2}, {3, 5}};
  // Asking for none is valid and gives an empty list, not an error.
  EXPECT_TRUE(best_of<std::int64_t>(grid, 0).ranked.empty());
  const auto both = best_of<std::int64_t>(grid, 5);
  ASSERT_EQ(both.ranked.size(), 2u);
  // Row 0 takes column 1 and row 1 column 0, for 2 + 3 = 5; the diagonal costs 1 + 5 = 6 and comes
  // second, though row 0's cheapest entry lies on it.
  EXPECT_EQ(both.ranked[0].column_of_row, (std::vector<int>{1, 0}));
  EXPECT_EQ(both.ranked[0].total, 5);
  EXPECT_EQ(both.ranked[1].column_of_row, (std::vector<int>{0, 1}));
  EXPECT_EQ(both.ranked[1].total, 6);

  coopt::BestLimits<std::int64_t> limits;
  limits.k = 3;
  // With no rows there are no entries to read, so a null pointer is accepted. T is spelled out
  // because nullptr gives nothing to deduce it from.
  const auto empty = coopt::best_assignments<std::int64_t>(nullptr, 0, 4, limits);
  ASSERT_EQ(empty.ranked.size(), 1u);  // the empty assignment
  EXPECT_EQ(empty.ranked[0].total, 0);

  // Two rows cannot take distinct columns out of one. This runs before within is made negative
  // below, so the shape is the only reason to throw.
  const std::int64_t tall[] = {1, 2};
  EXPECT_THROW(coopt::best_assignments(tall, 2, 1, limits), std::invalid_argument);
  limits.within = -1;
  // A valid 1x1 matrix, so that the exception can come only from the negative gap.
  const std::int64_t one[] = {4};
  EXPECT_THROW(coopt::best_assignments(one, 1, 1, limits), std::invalid_argument);
}

TEST(BestAssignments, SameMatrixSameListAndAStopFlagStops) {
  std::mt19937_64 random(3);
  // The totals of 5x6 zeros and ones can only be 0 to 5, shared by 720 assignments, so a list of
  // 200 consists largely of ties. Their order has to be reproducible, and the comparison below is
  // of alignments, not totals.
  const Grid grid = random_grid(random, 5, 6, 0, 1);  // ties everywhere
  const auto a = best_of<std::int64_t>(grid, 200);
  const auto b = best_of<std::int64_t>(grid, 200);
  ASSERT_EQ(a.ranked.size(), b.ranked.size());
  for (std::size_t r = 0; r < a.ranked.size(); r++) {
    EXPECT_EQ(a.ranked[r].column_of_row, b.ranked[r].column_of_row) << r;
  }
  const std::vector<std::int64_t> values = flat<std::int64_t>(grid);
  // Set before the call, so the search must notice it without help from a second thread, and
  // return no partial list.
  std::atomic<bool> stop{true};
  coopt::BestLimits<std::int64_t> limits;
  limits.k = 10;
  limits.stop = &stop;
  const auto stopped = coopt::best_assignments(values.data(), 5, 6, limits);
  EXPECT_EQ(stopped.status, coopt::SolveStatus::stopped);
  EXPECT_TRUE(stopped.ranked.empty());
}

TEST(BestAssignments, OneDecimalCostsThroughTheirScale) {
  std::mt19937_64 random(5);
  for (int trial = 0; trial < 20; trial++) {
    const int rows = 1 + trial % 5;
    // The grid holds whole tenths, so its enumeration stays in exact integers while the search
    // receives the same costs as decimal doubles.
    const Grid tenths = random_grid(random, rows, rows + trial % 3, -30, 30);
    const std::optional<coopt::ScaledCosts> scaled = coopt::scale_to_integers(to_matrix(tenths, 10.0));
    ASSERT_TRUE(scaled);
    const std::vector<std::int64_t> all = sorted_costs(tenths);
    // within 0.5 in the costs' units: 5 tenths.
    const coopt::ScaledBest best = coopt::best_scaled_assignments(*scaled, all.size(), 0.5);
    const std::size_t inside = static_cast<std::size_t>(
        std::upper_bound(all.begin(), all.end(), all.front() + 5) - all.begin());
    ASSERT_EQ(best.alignments.size(), inside) << trial;
    for (std::size_t r = 0; r < inside; r++) {
      // The totals are texts, compared with the text of the exact sum in tenths, so a rounding
      // error in a sum of doubles would show.
      EXPECT_EQ(best.totals[r], coopt::decimal_text(all[r], 1, 0)) << trial << " " << r;
      EXPECT_EQ(exact_cost(tenths, best.alignments[r]), all[r]);
    }
  }
  EXPECT_THROW(coopt::best_scaled_assignments(*coopt::scale_to_integers(to_matrix({{1}})), 1, -0.5),
               std::invalid_argument);
}

// The bound scan's form: the same offers as the plain loops, and each
// hd + mask with their least.
void expect_offer_leave_as_plain(const std::vector<double>& cd, const std::vector<double>& vd,
                                 const std::vector<double>& dd, const std::vector<double>& pred,
                                 int n, double band, int trial, std::mt19937_64& random,
                                 const std::string& where) {
  std::vector<double> mask(n), leaving(n), leaving_plain(n);
  // Closes about one column in four for leaving. Adding NaN makes that entry NaN and keeps it out
  // of the least, while adding 0.0 leaves the offer as it is.
  for (int j = 0; j < n; j++) mask[j] = random() % 4 == 0 ? coopt::PathShadow::CLOSED : 0.0;
  // The passes update dd and pred in place, so each gets its own copy of the same start: a for the
  // vector form, b for its plain loop, c for the plain offers without the leaving part.
  std::vector<double> dd_a = dd, pred_a = pred, dd_b = dd, pred_b = pred, dd_c = dd, pred_c = pred;
  // Starting from UNREACHED the least has to come from the columns; starting from -0.5 it must
  // survive when no column lies below it.
  const double running = trial % 2 == 0 ? coopt::PathShadow::UNREACHED : -0.5;
  double least = running, least_plain = running;
  const bool undecided = coopt::offer_leave_lanes(cd.data(), vd.data(), dd_a.data(), pred_a.data(),
                                                  n, 0.25, band, -2.0, mask.data(), leaving.data(),
                                                  &least);
  EXPECT_EQ(undecided, coopt::offer_leave_lanes_plain(cd.data(), vd.data(), dd_b.data(),
                                                      pred_b.data(), n, 0.25, band, -2.0,
                                                      mask.data(), leaving_plain.data(),
                                                      &least_plain));
  // The mask may affect only leaving and the least: the offers, the predecessors and the undecided
  // answer must equal those of the pass that knows no mask.
  EXPECT_EQ(undecided, coopt::offer_lanes_plain(cd.data(), vd.data(), dd_c.data(), pred_c.data(),
                                                n, 0.25, band, -2.0));
  EXPECT_EQ(least, least_plain) << where;
  EXPECT_EQ(least, std::min(running, coopt::least_lane_plain(leaving_plain.data(), n))) << where;
  for (int j = 0; j < n; j++) {
    // NaN is unequal even to itself, so closed columns need their own test.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    EXPECT_TRUE(same(leaving[j], leaving_plain[j])) << where << " column " << j;
    EXPECT_TRUE(same(dd_a[j], dd_c[j]) && same(dd_b[j], dd_c[j])) << where << " column " << j;
    EXPECT_TRUE(pred_a[j] == pred_c[j] && pred_b[j] == pred_c[j]) << where << " column " << j;
  }
}

// The columns within a ceiling above the least, few of them or many.
void expect_all_within_as_plain(const std::vector<double>& dd, int n, double band,
                                const std::string& where) {
  for (const double above : {band, 1.0}) {
    const double ceiling = coopt::least_lane_plain(dd.data(), n) + above;
    std::vector<int> within(n), within_plain(n), expected;
    for (int j = 0; j < n; j++) {
      // False for NaN, so closed columns are never expected. The list is built in ascending order,
      // which both functions must match.
      if (dd[j] <= ceiling) expected.push_back(j);
    }
    // The vector starts with room for all n columns, is filled through the pointer, and is then
    // cut to the count returned.
    within.resize(coopt::all_within(dd.data(), n, ceiling, within.data()));
    within_plain.resize(coopt::all_within_plain(dd.data(), n, ceiling, within_plain.data()));
    EXPECT_EQ(within, expected) << where;
    EXPECT_EQ(within_plain, expected) << where;
  }
}

// The shadow passes, vector and plain, on the same columns: open, closed
// (NaN), unreached (+inf), offers far below, far above and within the band
// of each shadow, every length around the vector's four lanes and the
// sixteen columns of a step.
TEST(PathShadow, VectorPassesEqualThePlainLoops) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double band = 0.01;
  for (int n = 0; n <= 40; n++) {
    for (int trial = 0; trial < 20; trial++) {
      std::vector<double> cd(n), vd(n), dd(n), pred(n);
      for (int j = 0; j < n; j++) {
        cd[j] = unit(random);
        vd[j] = unit(random);
        // Each column starts with a different value, its own index, so a predecessor written to
        // the wrong column is noticed.
        pred[j] = j;
        // The offer the passes will form for this column. The 0.25 must stay equal to the one
        // passed to them, or the cases below no longer fall where they are meant to around the
        // band.
        const double hd = cd[j] - vd[j] + 0.25;
        switch (random() % 6) {
          case 0: dd[j] = coopt::PathShadow::CLOSED; break;
          case 1: dd[j] = coopt::PathShadow::UNREACHED; break;
          case 2: dd[j] = hd + band * unit(random); break;  // within the band
          case 3: dd[j] = hd + 2 * band; break;             // at its edge
          // Taken for two of the six draws: up to 1 either side of the offer, mostly far outside
          // the band of 0.01.
          default: dd[j] = hd + unit(random); break;
        }
      }
      const std::string where = "n " + std::to_string(n) + " #" + std::to_string(trial);
      // Copied before the vector pass overwrites dd and pred. The helper on the next line works on
      // its own copies, but it draws its mask from the shared generator and so affects the data of
      // later trials.
      std::vector<double> dd_plain = dd, pred_plain = pred;
      expect_offer_leave_as_plain(cd, vd, dd, pred, n, band, trial, random, where);
      // The least after the pass, from a running value above and below it.
      const double running = trial % 2 == 0 ? coopt::PathShadow::UNREACHED : -0.5;
      double least = running, least_plain = running;
      EXPECT_EQ(coopt::offer_lanes(cd.data(), vd.data(), dd.data(), pred.data(), n, 0.25, band, -1.0,
                                   &least),
                coopt::offer_lanes_plain(cd.data(), vd.data(), dd_plain.data(), pred_plain.data(), n,
                                         0.25, band, -1.0, &least_plain)) << where;
      EXPECT_EQ(least, least_plain) << where;
      EXPECT_EQ(least, std::min(running, coopt::least_lane_plain(dd_plain.data(), n))) << where;
      for (int j = 0; j < n; j++) {
        EXPECT_TRUE(dd[j] == dd_plain[j] || (std::isnan(dd[j]) && std::isnan(dd_plain[j]))) << where;
        EXPECT_EQ(pred[j], pred_plain[j]) << where << " column " << j;
      }
      // From here dd holds the values after the pass, so the scans for the least and for the
      // ceiling see updated columns as well as closed ones.
      EXPECT_EQ(coopt::least_lane(dd.data(), n), coopt::least_lane_plain(dd.data(), n)) << where;
      expect_all_within_as_plain(dd, n, band, where);
    }
  }
}

// The expected values are the floor of x * 10^a * 2^b for arguments (x, a, b): 0.75 * 4 = 3, and
// 12 / 10 = 1.2 gives 1. The result is empty when it does not fit the type.
TEST(ScaledFloor, LimitsAtTheScale) {
  using coopt::scaled_floor;
  EXPECT_EQ(*scaled_floor<std::int64_t>(0.05, 1, 0), 0);
  EXPECT_EQ(*scaled_floor<std::int64_t>(0.5, 1, 0), 5);
  EXPECT_EQ(*scaled_floor<std::int64_t>(0.1, 2, 0), 10);  // a tenth, not its double
  EXPECT_EQ(*scaled_floor<std::int64_t>(0.75, 0, 2), 3);
  EXPECT_EQ(*scaled_floor<std::int64_t>(12, -1, 0), 1);
  EXPECT_EQ(*scaled_floor<std::int64_t>(0, 5, 5), 0);
  EXPECT_EQ(*scaled_floor<std::int64_t>(7, 0, -3), 0);  // 7 / 8
  // 10^300 is far above the largest values of 64 and 128 bits, about 9.2 * 10^18 and 1.7 * 10^38.
  EXPECT_FALSE(scaled_floor<std::int64_t>(1e300, 0, 0));
  EXPECT_FALSE(scaled_floor<__int128>(1e300, 0, 0));
  // It does fit in 1024 bits. Neither 1e300 nor 1e150 is an exact power of ten as a double, so the
  // two sides agree at 10^300 when each is taken as the decimal it is written as.
  EXPECT_TRUE(*scaled_floor<coopt::Int1024>(1e300, 0, 0) ==
              *scaled_floor<coopt::Int1024>(1e150, 150, 0));
}

}  // namespace
