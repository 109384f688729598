// coopt::linear_sum_assignment against every assignment enumerated, with
// forbidden pairs, either shape and both directions, in each arithmetic it
// may choose: integers and decimals in 32-bit integers (the copy made on the
// first row's grid, or again on a finer one), integers in doubles, integers
// whose big M passes the doubles' exact range (64-bit integers), other
// reals (doubles).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <algorithm>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "coopt.h"
#include "support/cost_kinds.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Exact integer costs, nullopt where forbidden.
using Problem = std::vector<std::vector<std::optional<std::int64_t>>>;

// The least total over assignments of every row of the smaller side;
// nullopt when each needs a forbidden pair.
std::optional<std::int64_t> least_total(const Problem& p) {
  const int rows = static_cast<int>(p.size());
  const int columns = static_cast<int>(p[0].size());
  const bool by_rows = rows <= columns;
  const int n = by_rows ? rows : columns;
  const int m = by_rows ? columns : rows;
  const auto at = [&](int k, int l) { return by_rows ? p[k][l] : p[l][k]; };
  std::optional<std::int64_t> best;
  std::vector<bool> used(static_cast<std::size_t>(m), false);
  std::function<void(int, std::int64_t)> walk = [&](int k, std::int64_t sum) {
    if (k == n) {
      if (!best || sum < *best) best = sum;
      return;
    }
    for (int l = 0; l < m; l++) {
      if (used[l] || !at(k, l)) continue;
      used[l] = true;
      walk(k + 1, sum + *at(k, l));
      used[l] = false;
    }
  };
  walk(0, 0);
  return best;
}

TEST(LinearSumAssignment, LeastTotalOfEnumerationWithForbiddenPairs) {
  const std::vector<coopt::CostKind> kinds = coopt::cost_kinds(
      {"integers -20..20", "multiples of 10^7 to 2*10^8", "multiples of 10^12 to 2*10^13",
       "thousandths -0.02..0.02", "thirds", "halves in the first row, then quarters",
       "integers in the first row, then thirds"});
  std::mt19937_64 random(26);
  int infeasible = 0;
  for (const coopt::CostKind& kind : kinds) {
    for (int trial = 0; trial < 300; trial++) {
      const int rows = 1 + static_cast<int>(random() % 6);
      const int columns = 1 + static_cast<int>(random() % 6);
      const bool maximize = random() % 2 == 0;
      const unsigned forbidden_percent = random() % 60;
      Problem p(rows, std::vector<std::optional<std::int64_t>>(columns));
      std::vector<double> costs;
      for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
          const bool forbidden = random() % 100 < forbidden_percent;
          const std::int64_t units = kind.units(random, i, j);
          if (!forbidden) p[i][j] = units;
          const double cost = forbidden ? INF : kind.value(units);
          costs.push_back(maximize ? -cost : cost);
        }
      }
      SCOPED_TRACE(kind.name + " trial " + std::to_string(trial) + " " + std::to_string(rows) +
                   " x " + std::to_string(columns) + (maximize ? " maximize" : ""));
      const coopt::LinearAssignment a =
          coopt::linear_sum_assignment(costs.data(), rows, columns, maximize);
      const std::optional<std::int64_t> best = least_total(p);
      if (!best) {
        EXPECT_EQ(a.status, coopt::AssignmentStatus::INFEASIBLE);
        EXPECT_TRUE(a.rows.empty() && a.columns.empty());
        infeasible++;
        continue;
      }
      ASSERT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
      ASSERT_EQ(a.rows.size(), static_cast<std::size_t>(std::min(rows, columns)));
      ASSERT_EQ(a.columns.size(), a.rows.size());
      std::vector<bool> column_used(static_cast<std::size_t>(columns), false);
      std::int64_t total = 0;
      for (std::size_t k = 0; k < a.rows.size(); k++) {
        if (k > 0) {
          EXPECT_LT(a.rows[k - 1], a.rows[k]);
        }
        ASSERT_FALSE(column_used[a.columns[k]]);
        column_used[a.columns[k]] = true;
        const auto& cell = p[a.rows[k]][a.columns[k]];
        ASSERT_TRUE(cell.has_value()) << "a forbidden pair was made";
        total += *cell;
      }
      EXPECT_EQ(total, *best);
    }
  }
  EXPECT_GT(infeasible, 50);
}

// Large enough for the survey's parts to run on two cores where two are
// free: the first half of the rows integers, the second hundredths (the
// copy on the first row's grid is made again), maximised or not, with a
// forbidden pair per row; the optimum against the same problem in whole
// hundredths, forbidden pairs priced at 2^40 (another way: no grid to
// guess again, and too large for 32 bits).
TEST(LinearSumAssignment, HalvesOfTheRowsOnDifferentGrids) {
  const int n = 520;
  for (const bool maximize : {false, true}) {
    std::mt19937_64 random(maximize ? 5 : 6);
    std::vector<double> costs;
    std::vector<std::int64_t> hundredths;  // minimised, forbidden ones priced out
    for (int i = 0; i < n; i++) {
      const int forbidden = static_cast<int>(random() % n);
      for (int j = 0; j < n; j++) {
        const std::int64_t k = static_cast<std::int64_t>(random() % 10000) * (i < n / 2 ? 100 : 1);
        costs.push_back(j == forbidden ? (maximize ? -INF : INF)
                                       : (maximize ? -1.0 : 1.0) * static_cast<double>(k) / 100.0);
        hundredths.push_back(j == forbidden ? std::int64_t(1) << 40 : k);
      }
    }
    const coopt::LinearAssignment a = coopt::linear_sum_assignment(costs.data(), n, n, maximize);
    ASSERT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
    const std::vector<double> whole(hundredths.begin(), hundredths.end());
    const coopt::LinearAssignment b = coopt::linear_sum_assignment(whole.data(), n, n, false);
    ASSERT_EQ(b.status, coopt::AssignmentStatus::OPTIMAL);
    std::int64_t total = 0;
    std::int64_t least = 0;
    for (int i = 0; i < n; i++) {
      total += hundredths[static_cast<std::size_t>(i) * n + a.columns[i]];
      least += hundredths[static_cast<std::size_t>(i) * n + b.columns[i]];
    }
    EXPECT_EQ(total, least) << (maximize ? "maximize" : "minimize");
  }
}

TEST(LinearSumAssignment, StatusesAndEmptyShapes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> costs;
    int rows;
    int columns;
    bool maximize;
    coopt::AssignmentStatus status;
  };
  using S = coopt::AssignmentStatus;
  const std::vector<Case> cases = {
      {"NaN", {1, nan, 2, 3}, 2, 2, false, S::INVALID_ENTRY},
      {"-inf minimising", {1, -INF, 2, 3}, 2, 2, false, S::INVALID_ENTRY},
      {"+inf maximising", {1, INF, 2, 3}, 2, 2, true, S::INVALID_ENTRY},
      {"NaN beside a forbidden pair", {INF, INF, nan}, 3, 1, false, S::INVALID_ENTRY},
      {"every pair forbidden", {INF, INF, INF}, 1, 3, false, S::INFEASIBLE},
      {"two columns, only one row allowed", {1, 2, INF, INF, INF, INF}, 3, 2, false, S::INFEASIBLE},
      {"beyond 1e300", {1, 2e300, 2, 3}, 2, 2, false, S::OPTIMAL},
      {"beyond 1e300, infeasible", {1.7e308, INF, INF, INF}, 2, 2, false, S::INFEASIBLE},
      {"-inf maximising forbids", {-INF, 1, 1, -INF}, 2, 2, true, S::OPTIMAL},
      {"1e300 with a forbidden pair", {1e300, INF, -1e300, 5e299}, 2, 2, false, S::OPTIMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const coopt::LinearAssignment a =
        coopt::linear_sum_assignment(c.costs.data(), c.rows, c.columns, c.maximize);
    EXPECT_EQ(a.status, c.status);
    if (c.status != S::OPTIMAL) {
      EXPECT_TRUE(a.rows.empty() && a.columns.empty());
    }
  }
  const coopt::LinearAssignment forced =
      coopt::linear_sum_assignment(std::vector<double>{1e300, INF, -1e300, 5e299}.data(), 2, 2);
  EXPECT_EQ(forced.columns, (std::vector<int>{0, 1}));
  for (const auto& [rows, columns] : {std::pair{0, 0}, {0, 3}, {2, 0}}) {
    const coopt::LinearAssignment a = coopt::linear_sum_assignment(nullptr, rows, columns);
    EXPECT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
    EXPECT_TRUE(a.rows.empty() && a.columns.empty());
  }
}

TEST(LinearSumAssignment, RaisedStopFlagThrowsStopped) {
  std::vector<double> costs(300 * 300);
  std::mt19937_64 random(1);
  for (double& c : costs) c = static_cast<double>(random() % 1000) / 7.0;
  const std::atomic<bool> stop{true};
  EXPECT_THROW(coopt::linear_sum_assignment(costs.data(), 300, 300, false, &stop), coopt::Stopped);
}

// Costs beyond +-LARGEST_COST, up to the largest doubles, are solved: the
// same assignment as the costs scaled down by hand (a power of two, exact).
TEST(LinearSumAssignment, CostsOfAnyMagnitude) {
  const double big = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    std::vector<double> costs;
    int rows;
    int columns;
    bool maximize;
    std::vector<int> columns_wanted;
  };
  const std::vector<Case> cases = {
      {"scipy's", {1e308, 1, 1, 1e308}, 2, 2, false, {1, 0}},
      {"maximised", {1e308, 1, 1, 1e308}, 2, 2, true, {0, 1}},
      {"the largest doubles", {big, -big, -big, big}, 2, 2, false, {1, 0}},
      {"beside a forbidden pair", {big, INF, 1, 2e305}, 2, 2, false, {0, 1}},
      {"tall: rows 1 and 2", {3e301, 1e301, 2e301, 4e301, 5e301, 1}, 3, 2, false, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const coopt::LinearAssignment a =
        coopt::linear_sum_assignment(c.costs.data(), c.rows, c.columns, c.maximize);
    ASSERT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
    EXPECT_EQ(a.columns, c.columns_wanted);
    std::vector<double> scaled = c.costs;
    for (double& x : scaled) x = std::ldexp(x, -40);
    EXPECT_EQ(coopt::linear_sum_assignment(scaled.data(), c.rows, c.columns, c.maximize).columns,
              a.columns);
  }
}

// Among equal costs, small matrices get scipy's choice: a constant matrix
// gives the identity, whichever side is the smaller, on every route.
TEST(LinearSumAssignment, ConstantSmallMatricesGiveTheIdentity) {
  for (const auto& [rows, columns] : {std::pair{1, 1}, {8, 8}, {16, 16}, {5, 9}, {9, 5}}) {
    for (const double value : {1.0, 0.25, 1e13, 0.1, 3e305}) {
      SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns) + " of " + std::to_string(value));
      const std::vector<double> costs(static_cast<std::size_t>(rows) * columns, value);
      const coopt::LinearAssignment a = coopt::linear_sum_assignment(costs.data(), rows, columns);
      const int n = std::min(rows, columns);
      std::vector<int> identity(static_cast<std::size_t>(n));
      for (int k = 0; k < n; k++) identity[k] = k;
      EXPECT_EQ(a.rows, identity);
      EXPECT_EQ(a.columns, identity);
    }
  }
}

// The forms that write the pairs to the caller's memory, against the
// single calls' results: the same pairs where optimal, nothing written
// elsewhere (the cells keep their mark), the statuses handed over in order.
void expect_written_in_place(const std::vector<coopt::CostsView>& views,
                             const std::vector<coopt::LinearAssignment>& single, bool maximize, int threads) {
  constexpr std::int64_t UNWRITTEN = -7;
  std::vector<std::vector<std::int64_t>> pairs;
  std::vector<coopt::PairsOut> out;
  for (const coopt::CostsView& v : views) {
    pairs.emplace_back(2 * static_cast<std::size_t>(std::min(v.rows, v.columns)), UNWRITTEN);
    out.push_back({pairs.back().data(), pairs.back().data() + std::min(v.rows, v.columns)});
  }
  std::vector<coopt::AssignmentStatus> statuses;
  const coopt::BatchStatusReady keep = [&](std::size_t first, std::span<const coopt::AssignmentStatus> solved) {
    ASSERT_EQ(first, statuses.size());
    statuses.insert(statuses.end(), solved.begin(), solved.end());
  };
  coopt::linear_sum_assignment(views, maximize, threads, out, keep, [] {});
  ASSERT_EQ(statuses.size(), single.size());
  for (std::size_t k = 0; k < single.size(); k++) {
    EXPECT_EQ(statuses[k], single[k].status) << k;
    std::vector<std::int64_t> wanted(pairs[k].size(), UNWRITTEN);
    if (single[k].status == coopt::AssignmentStatus::OPTIMAL) {
      std::copy(single[k].rows.begin(), single[k].rows.end(), wanted.begin());
      std::copy(single[k].columns.begin(), single[k].columns.end(), wanted.begin() + single[k].rows.size());
    }
    EXPECT_EQ(pairs[k], wanted) << k;
    if (threads != 1) continue;
    std::vector<std::int64_t> alone(pairs[k].size(), UNWRITTEN);
    const coopt::CostsView& v = views[k];
    const coopt::PairsOut place{alone.data(), alone.data() + alone.size() / 2};
    EXPECT_EQ(coopt::linear_sum_assignment(v.costs, v.rows, v.columns, maximize, place), single[k].status) << k;
    EXPECT_EQ(alone, wanted) << k;
  }
}

// The batch gives, matrix by matrix, exactly the single call's result
// (statuses included), on any number of threads; enough work that threads
// start. So do the forms that write the pairs to the caller's memory.
TEST(LinearSumAssignment, BatchEqualsTheSingleCalls) {
  // Integers, decimals, ties, reals with forbidden pairs (often
  // infeasible), reals with now and then a NaN.
  struct BatchKind {
    const char* kind;
    unsigned forbidden_one_in;  // 0: none
    unsigned nan_one_in;        // 0: none
  };
  const BatchKind kinds[] = {{"integers 0-999", 0, 0},
                             {"hundredths 0-9.99", 0, 0},
                             {"integers 0-2", 0, 0},
                             {"multiples of 1/997 to 1", 4, 0},
                             {"multiples of 1/997 to 1", 0, 500}};
  std::mt19937_64 random(7);
  std::vector<std::vector<double>> costs;
  std::vector<coopt::CostsView> views;
  for (int k = 0; k < 300; k++) {
    const int rows = 1 + static_cast<int>(random() % 40);
    const int columns = 1 + static_cast<int>(random() % 40);
    std::vector<double> c(static_cast<std::size_t>(rows) * columns);
    const BatchKind& batch_kind = kinds[k % 5];
    const coopt::CostKind& kind = coopt::cost_kind(batch_kind.kind);
    for (double& x : c) {
      x = kind.draw(random);
      if (batch_kind.forbidden_one_in != 0 && random() % batch_kind.forbidden_one_in == 0) x = INF;
      if (batch_kind.nan_one_in != 0 && random() % batch_kind.nan_one_in == 0) x = std::nan("");
    }
    costs.push_back(std::move(c));
    views.push_back({costs.back().data(), rows, columns});
  }
  for (const bool maximize : {false, true}) {
    std::vector<coopt::LinearAssignment> single;
    for (const coopt::CostsView& v : views) {
      single.push_back(coopt::linear_sum_assignment(v.costs, v.rows, v.columns, maximize));
    }
    for (const int threads : {1, 2, 7, 0}) {
      SCOPED_TRACE(std::to_string(threads) + " threads" + (maximize ? ", maximised" : ""));
      const std::vector<coopt::LinearAssignment> batch =
          coopt::linear_sum_assignment(views, maximize, threads);
      ASSERT_EQ(batch.size(), single.size());
      for (std::size_t k = 0; k < single.size(); k++) {
        EXPECT_EQ(batch[k].status, single[k].status) << k;
        EXPECT_EQ(batch[k].rows, single[k].rows) << k;
        EXPECT_EQ(batch[k].columns, single[k].columns) << k;
      }
      expect_written_in_place(views, single, maximize, threads);
    }
  }
  EXPECT_TRUE(coopt::linear_sum_assignment(std::span<const coopt::CostsView>{}).empty());
  const std::atomic<bool> stop{true};
  EXPECT_THROW(coopt::linear_sum_assignment(views, false, 4, &stop), coopt::Stopped);
}

// Handed over as solved: consecutive runs in index order covering every
// matrix once, each the single call's; a ready that throws ends the batch
// (the other threads stopped) with its exception, on any thread count.
TEST(LinearSumAssignment, BatchHandsOverRunsInOrder) {
  std::mt19937_64 random(31);
  const coopt::CostKind& kind = coopt::cost_kind("integers 0-2");
  constexpr int SIDE = 9;
  std::vector<double> cells(3000 * SIDE * SIDE);
  for (double& x : cells) x = kind.draw(random);
  std::vector<coopt::CostsView> views;
  for (std::size_t k = 0; k < 3000; k++) views.push_back({cells.data() + k * SIDE * SIDE, SIDE, SIDE});
  for (const int threads : {1, 2, 7}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::size_t next = 0;
    std::size_t runs = 0;
    const coopt::BatchReady check = [&](std::size_t first, std::span<coopt::LinearAssignment> solved) {
      ASSERT_EQ(first, next);
      for (std::size_t j = 0; j < solved.size(); j++) {
        const coopt::CostsView& v = views[first + j];
        EXPECT_EQ(solved[j].columns, coopt::linear_sum_assignment(v.costs, v.rows, v.columns).columns);
      }
      next += solved.size();
      runs++;
    };
    coopt::linear_sum_assignment(views, false, threads, check, [] {});
    EXPECT_EQ(next, views.size());
    EXPECT_GT(runs, 1u);
    std::size_t handed = 0;
    const coopt::BatchReady refuse = [&](std::size_t first, std::span<coopt::LinearAssignment> solved) {
      if (first + solved.size() > 1000) throw std::runtime_error("refused");
      handed = first + solved.size();
    };
    EXPECT_THROW(coopt::linear_sum_assignment(views, false, threads, refuse, [] {}), std::runtime_error);
    EXPECT_LE(handed, 1000u);
  }
}

// The choice among ties with at most 16 rows (the smaller side), written
// plainly: rows in order, each by a shortest augmenting path from prices
// 0; each step finishes the column of least distance, the first unheld one
// among equals (ending the search), else the first. Exact integer costs,
// nullopt where forbidden (priced at the drop-in's M); returns the column
// of each row of the smaller side. Some assignment must avoid every
// forbidden pair.
std::vector<int> plain_augmentation(const Problem& p) {
  const int rows = static_cast<int>(p.size());
  const int columns = static_cast<int>(p[0].size());
  const bool by_rows = rows <= columns;
  const int n = by_rows ? rows : columns;
  const int m = by_rows ? columns : rows;
  std::int64_t least = INT64_MAX, greatest = INT64_MIN;
  for (const auto& row : p) {
    for (const auto& cell : row) {
      if (cell) least = std::min(least, *cell), greatest = std::max(greatest, *cell);
    }
  }
  const std::int64_t big = n * (greatest - least) + greatest + 1;
  const auto c = [&](int k, int l) {
    const auto& cell = by_rows ? p[k][l] : p[l][k];
    return cell ? *cell : big;
  };
  std::vector<std::int64_t> v(static_cast<std::size_t>(m), 0);
  std::vector<int> x(static_cast<std::size_t>(n), -1), y(static_cast<std::size_t>(m), -1);
  for (int f = 0; f < n; f++) {
    std::vector<std::int64_t> d(static_cast<std::size_t>(m));
    std::vector<int> pred(static_cast<std::size_t>(m), f);
    std::vector<bool> done(static_cast<std::size_t>(m), false);
    for (int l = 0; l < m; l++) d[l] = c(f, l) - v[l];
    std::vector<std::pair<int, std::int64_t>> finished;
    int sink = -1;
    for (;;) {
      int best = -1;
      for (int l = 0; l < m; l++) {
        if (done[l]) continue;
        if (best < 0 || d[l] < d[best] || (d[l] == d[best] && y[l] < 0 && y[best] >= 0)) best = l;
      }
      if (y[best] < 0) {
        sink = best;
        break;
      }
      done[best] = true;
      finished.push_back({best, d[best]});
      const int i = y[best];
      for (int l = 0; l < m; l++) {
        const std::int64_t through = d[best] + c(i, l) - v[l] - (c(i, best) - v[best]);
        if (!done[l] && through < d[l]) d[l] = through, pred[l] = i;
      }
    }
    for (const auto& [l, at] : finished) v[l] += at - d[sink];
    for (int l = sink;;) {
      const int i = pred[l];
      y[l] = i;
      std::swap(l, x[i]);
      if (i == f) break;
    }
  }
  return x;
}

// Whether some assignment avoids every forbidden pair (augmenting paths).
bool every_row_matched(const Problem& p) {
  const int rows = static_cast<int>(p.size());
  const int columns = static_cast<int>(p[0].size());
  const bool by_rows = rows <= columns;
  const int n = by_rows ? rows : columns;
  const int m = by_rows ? columns : rows;
  const auto allowed = [&](int k, int l) { return (by_rows ? p[k][l] : p[l][k]).has_value(); };
  std::vector<int> holder(static_cast<std::size_t>(m), -1);
  std::vector<bool> seen;
  std::function<bool(int)> place = [&](int k) {
    for (int l = 0; l < m; l++) {
      if (!allowed(k, l) || seen[l]) continue;
      seen[l] = true;
      if (holder[l] < 0 || place(holder[l])) {
        holder[l] = k;
        return true;
      }
    }
    return false;
  };
  for (int k = 0; k < n; k++) {
    seen.assign(static_cast<std::size_t>(m), false);
    if (!place(k)) return false;
  }
  return true;
}

// Small matrices of heavily tied integers and decimals, with and without
// forbidden pairs, either shape and direction: the drop-in's columns are
// the plain rule's, whether the matrix is small enough for the short path
// (up to 64 on the longer side) or not.
TEST(LinearSumAssignment, TiesAmongSmallMatricesFollowThePlainRule) {
  std::mt19937_64 random(16);
  int compared = 0;
  for (int trial = 0; trial < 1500; trial++) {
    const int n = 1 + static_cast<int>(random() % 16);
    const int m = trial % 5 == 0 ? 65 + static_cast<int>(random() % 30) : n + static_cast<int>(random() % 20);
    const bool tall = trial % 2 == 1;
    const bool maximize = trial % 3 == 1;
    const bool forbid = trial % 4 == 2;
    const double unit = trial % 7 == 3 ? 0.25 : trial % 7 == 5 ? 0.1 : 1.0;
    const int rows = tall ? m : n;
    const int columns = tall ? n : m;
    Problem p(static_cast<std::size_t>(rows), std::vector<std::optional<std::int64_t>>(columns));
    std::vector<double> costs;
    for (auto& row : p) {
      for (auto& cell : row) {
        const std::int64_t value = static_cast<std::int64_t>(random() % 4) - 1;
        if (forbid && random() % 5 == 0) {
          costs.push_back(maximize ? -INF : INF);
        } else {
          cell = maximize ? -value : value;
          costs.push_back(static_cast<double>(value) * unit);
        }
      }
    }
    const coopt::LinearAssignment a = coopt::linear_sum_assignment(costs.data(), rows, columns, maximize);
    SCOPED_TRACE("trial " + std::to_string(trial));
    if (!every_row_matched(p)) {
      EXPECT_EQ(a.status, coopt::AssignmentStatus::INFEASIBLE);
      continue;
    }
    const std::vector<int> rule = plain_augmentation(p);
    ASSERT_EQ(a.status, coopt::AssignmentStatus::OPTIMAL);
    std::vector<int> columns_of_smaller(rule.size());
    for (std::size_t k = 0; k < a.rows.size(); k++) {
      if (rows > columns) columns_of_smaller[a.columns[k]] = a.rows[k];
      else columns_of_smaller[a.rows[k]] = a.columns[k];
    }
    EXPECT_EQ(columns_of_smaller, rule);
    compared++;
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
