// The three ways to the regrets (one search per row, the integer pass over
// all pairs in 16-, 32- or 64-bit cells, the pass in doubles with its exact
// settlement) against brute force in exact arithmetic, in every width they
// run in; the kernels
// against plain loops on every kernel set this processor runs; near ties
// at the rounding bound of the doubles; equal results on 1, 2 and many
// threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "blocked_closure.h"
#include "dense_search.h"
#include "exact_costs.h"
#include "min_plus.h"
#include "quotient_double.h"
#include "regret_rows.h"
#include "shortest_path_solver.h"
#include "strong_components.h"
#include "support/brute_force.h"
#include "support/cost_kinds.h"
#include "support/small_grids.h"

namespace {

using coopt::RegretRoute;
template <class T>
using Grid = std::vector<std::vector<T>>;

// regret[i][j] over every assignment, in T.
template <class T>
Grid<T> brute_regrets(const Grid<T>& c) {
  const int rows = static_cast<int>(c.size());
  const int columns = static_cast<int>(c[0].size());
  std::vector<int> columns_order(static_cast<std::size_t>(columns));
  std::iota(columns_order.begin(), columns_order.end(), 0);
  std::optional<T> least;
  Grid<std::optional<T>> best(c.size(), std::vector<std::optional<T>>(c[0].size()));
  // Every injective map as the first rows of a permutation of the columns
  // (each map seen (columns - rows)! times: fine at these sizes).
  do {
    T sum(0);
    for (int i = 0; i < rows; i++) sum += c[i][columns_order[i]];
    if (!least || sum < *least) least = sum;
    for (int i = 0; i < rows; i++) {
      auto& b = best[i][columns_order[i]];
      if (!b || sum < *b) b = sum;
    }
  } while (std::next_permutation(columns_order.begin(), columns_order.end()));
  Grid<T> regret(c.size(), std::vector<T>(c[0].size()));
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) regret[i][j] = *best[i][j] - *least;
  return regret;
}

template <class T>
std::string text(const T& x) {
  return std::to_string(static_cast<double>(x));
}

// Every route's rows, with no limit, a limit at a regret and just below
// it, and a kept column beyond the limit, against brute force.
template <class T>
void check_routes_against(const Grid<T>& g, const Grid<T>& truth, const std::string& what, std::mt19937_64& random,
                          int threads = 1) {
  const int rows = static_cast<int>(g.size());
  const int columns = static_cast<int>(g[0].size());
  std::vector<T> costs;
  for (const auto& r : g) costs.insert(costs.end(), r.begin(), r.end());
  const auto solution = coopt::solve_assignment(costs.data(), rows, columns);
  for (const RegretRoute route : {RegretRoute::searches, RegretRoute::integer_pass, RegretRoute::rounded_pass}) {
    const std::string how = what + " route " + std::to_string(static_cast<int>(route));
    const coopt::RegretRows<T> regrets(costs.data(), rows, columns, solution, route, threads);
    typename coopt::RegretRows<T>::Work work;
    std::vector<typename coopt::RegretRows<T>::Entry> row;
    for (int i = 0; i < rows; i++) {
      regrets.row(i, std::nullopt, row, -1, work);
      ASSERT_EQ(static_cast<int>(row.size()), columns) << how;
      for (int j = 0; j < columns; j++) {
        ASSERT_EQ(row[j].column, j) << how;
        ASSERT_TRUE(row[j].regret == truth[i][j])
            << how << " row " << i << " column " << j << ": " << text(row[j].regret) << " instead of "
            << text(truth[i][j]);
      }
      const T at = truth[i][static_cast<std::size_t>(random() % columns)];
      const int keep = static_cast<int>(random() % columns);
      for (const T limit : {at, at - T(1)}) {
        if (limit < T(0)) continue;
        regrets.row(i, limit, row, keep, work);
        std::vector<int> want, got;
        for (int j = 0; j < columns; j++)
          if (!(limit < truth[i][j]) || j == keep) want.push_back(j);
        for (const auto& e : row) {
          got.push_back(e.column);
          ASSERT_TRUE(e.regret == truth[i][e.column]) << how << " row " << i << " limited";
        }
        ASSERT_EQ(got, want) << how << " row " << i << " limit " << text(limit) << " keep " << keep;
      }
    }
  }
}

template <class T>
void check_routes(const Grid<T>& g, const std::string& what, std::mt19937_64& random) {
  check_routes_against(g, brute_regrets(g), what, random);
}

// A kind's units times 2^shift, in T.
template <class T>
Grid<T> widened(const coopt::Grid& units, int shift) {
  Grid<T> g(units.size(), std::vector<T>(units[0].size()));
  for (std::size_t i = 0; i < units.size(); i++)
    for (std::size_t j = 0; j < units[i].size(); j++) {
      T x = T(static_cast<long long>(units[i][j]));
      for (int k = 0; k < shift; k++) x = x + x;
      g[i][j] = x;
    }
  return g;
}

TEST(RegretRoutes, MatchBruteForceInEveryWidth) {
  std::mt19937_64 random(30);
  // Ties everywhere; few; negatives; magnitudes near the 64-bit cap
  // (2^61); distinct values (every target settled by the rounded pass).
  const auto kinds = coopt::cost_kinds(
      {"integers 0-2", "integers 0-99", "integers -40..40", "integers 0-2^59", "integers 0-10^12"});
  for_each_small_grid(kinds, 60, random, [&](const coopt::CostKind&, const coopt::Grid& units,
                                             const std::string& what) {
    check_routes<std::int64_t>(widened<std::int64_t>(units, 0), what, random);
    // Past the 64-bit cap (within the solver's bound, X * 64 <= 2^126): the
    // capped ways hand rows to the search in T.
    check_routes<__int128>(widened<__int128>(units, 60), what + " in 128 bits", random);
    check_routes<coopt::Int256>(widened<coopt::Int256>(units, 150), what + " in 256 bits", random);
  });
}

// Sentinels beside small values: arcs through a sentinel pass the 64-bit
// cap, those around it stay exact.
TEST(RegretRoutes, SentinelsBesideSmallCosts) {
  std::mt19937_64 random(9);
  for (int trial = 0; trial < 80; trial++) {
    const int rows = 2 + static_cast<int>(random() % 3);
    const int columns = rows + static_cast<int>(random() % 3);
    Grid<__int128> g = widened<__int128>(coopt::draw_units(coopt::cost_kind("integers 0-999"), rows, columns, random), 0);
    for (auto& r : g)
      for (auto& x : r)
        if (random() % 4 == 0) x = __int128(1) << 100;
    check_routes<__int128>(g, "sentinels trial " + std::to_string(trial), random);
    if (HasFatalFailure()) return;
  }
}

// Two ways from row 0 to row 2 of lengths about 2^90, one unit apart (well
// inside the rounding bound: the pass must leave row 2 to the search), or
// 2^70 apart (outside it: settled by the pass), exact either way.
TEST(RegretRoutes, NearTiesAtTheRoundingBound) {
  const __int128 m = __int128(1) << 90;
  for (const __int128 apart : {__int128(0), __int128(1), __int128(1) << 70}) {
    const Grid<__int128> g = {{0, m / 2, m + 1}, {m, 0, m / 2 + 1 + apart}, {m + 1, m, 0}};
    std::vector<__int128> costs;
    for (const auto& r : g) costs.insert(costs.end(), r.begin(), r.end());
    const auto solution = coopt::solve_assignment(costs.data(), 3, 3);
    using Scope = coopt::RoundedDistances<__int128>::Scope;
    for (const Scope scope : {Scope::every_target, Scope::target_by_target}) {
      const coopt::RoundedDistances<__int128> pass(costs.data(), 3, 3, solution, 1, scope);
      EXPECT_EQ(pass.determined_targets(), apart == (__int128(1) << 70) ? 3 : 2);
    }
    std::mt19937_64 random(1);
    check_routes<__int128>(g, "apart by " + text(apart), random);
  }
}

// The 16-bit cells with arcs past their cap: two rows are reached only by
// long arcs (row 5 by arcs of 20000, past the cap; row 9 by arcs a unit
// either side of it), so distances reach or near the cap, the sampled
// rows' do not, and the pass keeps the cells (at most two rows in 84),
// handing the rows at the cap to the search in T. Against the exact search row by row, small values
// and negatives around them, on 1 and 3 threads.
TEST(RegretRoutes, SmallCellsPastTheirCap) {
  std::mt19937_64 random(16);
  const int n = 84;
  const std::int64_t cap = coopt::SMALL_DISTANCE_CAP;
  for (const std::int64_t low : {std::int64_t{0}, std::int64_t{-5}}) {
    Grid<std::int64_t> g(n, std::vector<std::int64_t>(n));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const std::int64_t small = low + static_cast<std::int64_t>(random() % 10);
        g[i][j] = i == j ? low : j == 5 ? 20000 : j == 9 ? cap - 1 + static_cast<std::int64_t>(random() % 3) : small;
      }
    std::vector<std::int64_t> costs;
    for (const auto& r : g) costs.insert(costs.end(), r.begin(), r.end());
    const auto solution = coopt::solve_assignment(costs.data(), n, n);
    coopt::RegretDistances<std::int64_t, std::int16_t> cells(costs.data(), n, n, solution);
    ASSERT_TRUE(cells.some_arc_capped());
    cells.settle_every_target(1);
    // Row 5 at least; row 9 as the duals fall. Few enough for the pass.
    EXPECT_GE(cells.targets_at_cap(), 1);
    EXPECT_LE(40 * cells.targets_at_cap(), n);
    coopt::RegretSearch<std::int64_t> search(costs.data(), n, n, solution);
    Grid<std::int64_t> truth(n, std::vector<std::int64_t>(n));
    std::vector<coopt::RegretSearch<std::int64_t>::Entry> row;
    for (int i = 0; i < n; i++) {
      search.row(i, std::nullopt, row);
      for (const auto& e : row) truth[i][e.column] = e.regret;
    }
    for (const int threads : {1, 3}) {
      check_routes_against(g, truth, "lowest cost " + std::to_string(low), random, threads);
      if (HasFatalFailure()) return;
    }
  }
}

// The rounding bound: one more than the closure's depth of roundings.
TEST(RegretRoutes, NearFactorCoversTheDepth) {
  for (const std::size_t stride : {std::size_t{8}, std::size_t{2000}, std::size_t{10008}}) {
    const double rho = coopt::RoundedDistances<__int128>::near_factor(stride);
    const double depth = coopt::closure_depth(stride);
    EXPECT_GT(rho - 1, (2 * depth + 6) * std::ldexp(1.0, -53));
    EXPECT_LT(rho - 1, (2 * depth + 6) * std::ldexp(1.0, -53) * 4 + std::ldexp(1.0, -38));
  }
}

// Results equal on 1, 2 and many threads, and between the routes, on
// matrices of several blocks (the last one partial, a Z node).
TEST(RegretRoutes, ThreadsAndRoutesAgree) {
  std::mt19937_64 random(5);
  const int rows = 300;
  const int columns = 310;
  std::vector<__int128> reals(static_cast<std::size_t>(rows) * columns);
  std::vector<std::int64_t> ties(reals.size()), wide_integers(reals.size());
  for (std::size_t k = 0; k < reals.size(); k++) {
    reals[k] = static_cast<__int128>(random() >> 11) << 40;  // 53-bit reals on a fine grid
    ties[k] = static_cast<std::int64_t>(random() % 10);                 // 32-bit cells
    wide_integers[k] = static_cast<std::int64_t>(random() >> 24) * 3;  // 64-bit cells
  }
  const auto compare = [&](const auto& costs, const std::vector<RegretRoute>& routes) {
    using T = typename std::decay_t<decltype(costs)>::value_type;
    const auto solution = coopt::solve_assignment(costs.data(), rows, columns);
    std::vector<std::vector<T>> first;
    for (const RegretRoute route : routes) {
      for (const int threads : {1, 2, 7}) {
        const coopt::RegretRows<T> regrets(costs.data(), rows, columns, solution, route, threads);
        typename coopt::RegretRows<T>::Work work;
        std::vector<typename coopt::RegretRows<T>::Entry> row;
        std::vector<std::vector<T>> all;
        for (int i = 0; i < rows; i++) {
          regrets.row(i, std::nullopt, row, -1, work);
          all.emplace_back();
          for (const auto& e : row) all.back().push_back(e.regret);
        }
        if (first.empty()) {
          first = all;
        } else {
          ASSERT_TRUE(all == first) << "route " << static_cast<int>(route) << " on " << threads << " threads";
        }
      }
    }
  };
  compare(reals, {RegretRoute::searches, RegretRoute::rounded_pass});
  compare(ties, {RegretRoute::searches, RegretRoute::integer_pass});
  compare(wide_integers, {RegretRoute::searches, RegretRoute::integer_pass, RegretRoute::rounded_pass});
  // The real-valued pass settles these targets itself.
  const auto solution = coopt::solve_assignment(reals.data(), rows, columns);
  EXPECT_EQ(coopt::RoundedDistances<__int128>(reals.data(), rows, columns, solution, 2).determined_targets(), rows);
}

// One cell type's kernel in every set against the definition (for doubles
// each sum rounded once: the least is the same in any order), with
// distinct row lengths and values from draw.
template <class V, class Pick, class Draw>
void check_min_plus_cells(const std::vector<coopt::MinPlusKernels>& kernels, Pick pick, Draw draw,
                          std::mt19937_64& random) {
  for (int trial = 0; trial < 200; trial++) {
    const int rows = coopt::ROW_TILE * (1 + static_cast<int>(random() % 4));
    const int columns = coopt::SMALL_COLUMN_TILE * (1 + static_cast<int>(random() % 3));
    const int depth = 1 + static_cast<int>(random() % 20);
    const std::size_t ldc = static_cast<std::size_t>(columns + 8 * (random() % 2));
    const std::size_t lda = static_cast<std::size_t>(depth + random() % 5);
    const std::size_t ldb = static_cast<std::size_t>(columns + random() % 9);
    std::vector<V> a(rows * lda), b(depth * ldb), c(rows * ldc);
    for (auto* values : {&a, &b, &c})
      for (auto& v : *values) v = draw();
    std::vector<V> want = c;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++)
        for (int m = 0; m < depth; m++)
          want[i * ldc + j] = std::min(want[i * ldc + j], static_cast<V>(a[i * lda + m] + b[m * ldb + j]));
    for (const auto& set : kernels) {
      std::vector<V> got = c;
      pick(set)(got.data(), ldc, a.data(), lda, b.data(), ldb, rows, columns, depth);
      ASSERT_EQ(got, want) << set.name << " trial " << trial;
    }
  }
}

// Each kernel set against the definition in every cell type, with the
// cap, zeros and +inf among the values.
TEST(MinPlusKernels, MatchTheDefinitionInEveryCell) {
  std::mt19937_64 random(7);
  const auto kernels = coopt::min_plus_kernels();
  ASSERT_EQ(kernels.front().name, "plain");
  // Kind 0 the cap (+inf for doubles), kind 1 zero, else below the cap.
  const auto capped = [&](auto cap, std::uint64_t spread) {
    return [&random, cap, spread] {
      const int kind = static_cast<int>(random() % 8);
      return kind == 0 ? cap : kind == 1 ? decltype(cap)(0) : static_cast<decltype(cap)>(random() % spread);
    };
  };
  check_min_plus_cells<std::int64_t>(kernels, [](const auto& set) { return set.exact; },
                                     capped(coopt::DISTANCE_CAP, std::uint64_t{1} << 62), random);
  check_min_plus_cells<std::int32_t>(kernels, [](const auto& set) { return set.narrow; },
                                     capped(coopt::NARROW_DISTANCE_CAP, 1u << 30), random);
  check_min_plus_cells<std::int16_t>(kernels, [](const auto& set) { return set.small; },
                                     capped(coopt::SMALL_DISTANCE_CAP, coopt::SMALL_DISTANCE_CAP + 1), random);
  const auto real = [&] {
    const int kind = static_cast<int>(random() % 8);
    return kind == 0 ? std::numeric_limits<double>::infinity() : kind == 1 ? 0.0 : std::ldexp(static_cast<double>(random() >> 11), -53);
  };
  check_min_plus_cells<double>(kernels, [](const auto& set) { return set.rounded; }, real, random);
}

// The near count of each set against the plain loop: one candidate row
// against bounds near its sums, zeros and +inf among the values.
TEST(MinPlusKernels, NearCountsMatchThePlainLoop) {
  std::mt19937_64 random(8);
  const auto kernels = coopt::min_plus_kernels();
  const auto real = [&] {
    const int kind = static_cast<int>(random() % 8);
    return kind == 0 ? std::numeric_limits<double>::infinity() : kind == 1 ? 0.0 : std::ldexp(static_cast<double>(random() >> 11), -53);
  };
  for (int trial = 0; trial < 200; trial++) {
    const int columns = coopt::COLUMN_TILE * (1 + static_cast<int>(random() % 12));
    std::vector<double> distance(columns), bound(columns);
    for (int j = 0; j < columns; j++) {
      distance[j] = real();
      bound[j] = random() % 3 == 0 ? distance[j] + 0.25 : real();
    }
    std::vector<std::int64_t> count(columns, 0);
    std::vector<double> last(columns, -1.0);
    kernels.front().near_count(count.data(), last.data(), bound.data(), distance.data(), 0.25, 3.0, columns);
    for (int j = 0; j < columns; j++) {
      const bool near = distance[j] + 0.25 <= bound[j];
      ASSERT_EQ(count[j], near ? 1 : 0);
      ASSERT_EQ(last[j], near ? 3.0 : -1.0);
    }
    for (const auto& set : kernels) {
      std::vector<std::int64_t> got_count(columns, 0);
      std::vector<double> got_last(columns, -1.0);
      set.near_count(got_count.data(), got_last.data(), bound.data(), distance.data(), 0.25, 3.0, columns);
      ASSERT_EQ(got_count, count) << set.name;
      ASSERT_EQ(got_last, last) << set.name;
    }
  }
}

// The quotient's rounding against the C library's reading of the exact
// decimal.
TEST(QuotientDouble, MatchesTheExactDecimalRead) {
  std::mt19937_64 random(11);
  for (int trial = 0; trial < 20000; trial++) {
    __int128 scaled = static_cast<__int128>(random() >> (random() % 64));
    if (random() % 2) scaled = (scaled << 60) + static_cast<__int128>(random() >> 4);
    if (random() % 3 == 0) scaled = -scaled;
    const int d = static_cast<int>(random() % 40) - 12;
    const int b = static_cast<int>(random() % 160) - 60;
    const std::optional<double> fast = coopt::quotient_double(scaled, d, b);
    if (!fast) continue;
    const double exact = std::strtod(coopt::decimal_text(scaled, d, b).c_str(), nullptr);
    ASSERT_EQ(*fast, exact) << coopt::decimal_text(scaled, d, b) << " d " << d << " b " << b;
    // The same value in 256 bits takes the same way.
    ASSERT_EQ(coopt::quotient_double(coopt::Int256(scaled), d, b), fast);
  }
  // Past 128 bits: the general way.
  EXPECT_FALSE(coopt::quotient_double(coopt::power_of_two<coopt::Int256>(130), 1, 0));
}

}  // namespace

namespace {

// Both versions of the dense search against Floyd-Warshall on the same
// arcs: ties (arcs 0-3), arcs at the cap, and stops below it; on doubles
// whole arcs below 2^40, whose sums are exact, and no stop.
template <class V>
void check_dense_search(std::mt19937_64& random) {
  constexpr bool real = std::is_same_v<V, double>;
  V cap;
  if constexpr (real) {
    cap = V(std::int64_t{1} << 40);
  } else {
    cap = coopt::DistanceCell<V>::CAP;
  }
  const V done = std::numeric_limits<V>::max();
  for (int trial = 0; trial < 60; trial++) {
    const int n = 1 + static_cast<int>(random() % 150);
    const std::size_t stride = static_cast<std::size_t>((n + 31) / 32 * 32);
    std::vector<V> table(stride * stride, cap);
    std::vector<std::int64_t> closure(static_cast<std::size_t>(n) * n);
    for (int l = 0; l < n; l++)
      for (int k = 0; k < n; k++) {
        const int kind = static_cast<int>(random() % 6);
        const auto spread = static_cast<std::uint64_t>(cap) + 1;
        const V arc = k == l ? 0 : kind == 0 ? cap : kind < 3 ? static_cast<V>(random() % 4) : static_cast<V>(random() % spread);
        table[l * stride + k] = arc;
        closure[l * n + k] = static_cast<std::int64_t>(arc);  // k -> l
      }
    for (int m = 0; m < n; m++)
      for (int l = 0; l < n; l++)
        for (int k = 0; k < n; k++)
          closure[l * n + k] = std::min(closure[l * n + k], closure[m * n + k] + closure[l * n + m]);
    const int target = static_cast<int>(random() % n);
    const V stop = real ? done : random() % 2 == 0 ? cap : static_cast<V>(random() % 8);
    for (const auto& search : {coopt::baseline_dense_search<V>(), coopt::dense_search<V>()}) {
      std::vector<V> distance(table.begin() + target * stride, table.begin() + target * stride + n), key = distance;
      distance[target] = 0;
      key[target] = done;
      search(distance.data(), key.data(), table.data(), stride, n, stop);
      for (int k = 0; k < n; k++) {
        const std::int64_t truth = k == target ? 0 : closure[target * n + k];
        if (k == target || truth < stop) {
          ASSERT_EQ(key[k], done) << "node " << k << " of " << n;
          ASSERT_EQ(distance[k], truth) << "node " << k << " of " << n;
        } else {
          ASSERT_NE(key[k], done) << "node " << k << " of " << n;
          ASSERT_GE(distance[k], stop) << "node " << k << " of " << n;
        }
      }
    }
  }
}

TEST(DenseSearch, MatchesFloydWarshallInEveryCell) {
  std::mt19937_64 random(11);
  check_dense_search<std::int16_t>(random);
  check_dense_search<std::int32_t>(random);
  check_dense_search<std::int64_t>(random);
  check_dense_search<double>(random);
}

}  // namespace

// Components against mutual reachability by brute force (the closure of
// the arcs), on sparse and dense random graphs with self-arcs and repeated
// arcs; numbered by least node, none skipped.
TEST(StrongComponents, MatchMutualReachability) {
  std::mt19937_64 random(12);
  for (int trial = 0; trial < 300; trial++) {
    const int n = static_cast<int>(random() % 13);
    const int arcs = n == 0 ? 0 : static_cast<int>(random() % (2 * n * n / (1 + trial % 3) + 1));
    std::vector<std::vector<int>> out(static_cast<std::size_t>(n));
    std::vector<std::vector<char>> reach(static_cast<std::size_t>(n), std::vector<char>(static_cast<std::size_t>(n)));
    for (int a = 0; a < arcs; a++) {
      const int x = static_cast<int>(random() % n);
      const int y = static_cast<int>(random() % n);
      out[x].push_back(y);
      reach[x][y] = 1;
    }
    for (int x = 0; x < n; x++) reach[x][x] = 1;
    for (int m = 0; m < n; m++)
      for (int x = 0; x < n; x++)
        for (int y = 0; y < n; y++)
          if (reach[x][m] && reach[m][y]) reach[x][y] = 1;
    std::vector<int> first_arc(1, 0), head;
    for (const auto& heads : out) {
      head.insert(head.end(), heads.begin(), heads.end());
      first_arc.push_back(static_cast<int>(head.size()));
    }
    const std::vector<int> component = coopt::strong_components(n, first_arc, head);
    ASSERT_EQ(static_cast<int>(component.size()), n);
    int next = 0;
    for (int x = 0; x < n; x++) {
      ASSERT_LE(component[x], next) << "trial " << trial;
      if (component[x] == next) next++;
      for (int y = 0; y < n; y++)
        ASSERT_EQ(component[x] == component[y], reach[x][y] && reach[y][x]) << "trial " << trial << " " << x << " " << y;
    }
  }
}

// Rows in one component of zero arcs (the upper rows: ties of 0-3) beside
// rows apart from every other (distinct large costs), square and wide (the
// unheld node among the zero arcs or not): the table keeps fewer cells
// than nodes, and every route, on 1, 2 and 7 threads, gives the exact
// search's regrets, with and without limits.
TEST(RegretRoutes, ZeroComponentsCondensed) {
  std::mt19937_64 random(21);
  const int rows = 48;
  for (const int columns : {48, 53}) {
    for (const int tied_rows : {48, 40, 24}) {
      Grid<std::int64_t> g(rows, std::vector<std::int64_t>(static_cast<std::size_t>(columns)));
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < columns; j++)
          g[i][j] = i < tied_rows ? static_cast<std::int64_t>(random() % 4)
                                  : 1000 + static_cast<std::int64_t>(random() % 1000000);
      std::vector<std::int64_t> costs;
      for (const auto& r : g) costs.insert(costs.end(), r.begin(), r.end());
      const auto solution = coopt::solve_assignment(costs.data(), rows, columns);
      const coopt::RegretDistances<std::int64_t, std::int16_t> cells(costs.data(), rows, columns, solution);
      const std::string what = std::to_string(tied_rows) + " tied rows of " + std::to_string(columns) + " columns";
      EXPECT_LT(8 * cells.cells(), 7 * cells.nodes()) << what;
      coopt::RegretSearch<std::int64_t> search(costs.data(), rows, columns, solution);
      Grid<std::int64_t> truth(rows, std::vector<std::int64_t>(static_cast<std::size_t>(columns)));
      std::vector<coopt::RegretSearch<std::int64_t>::Entry> row;
      for (int i = 0; i < rows; i++) {
        search.row(i, std::nullopt, row);
        for (const auto& e : row) truth[i][e.column] = e.regret;
      }
      for (const int threads : {1, 2, 7}) {
        check_routes_against(g, truth, what, random, threads);
        if (HasFatalFailure()) return;
      }
    }
  }
}
