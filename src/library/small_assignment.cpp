// Shortest augmenting paths row by row from prices 0, on the stack, in
// 64-bit integers (integers, decimals, reals that scale to them) or in
// doubles (other reals, as the routes solve them). The search is the solver's (shortest_path_solver.cpp,
// path_scan.h): each pass over the unfinished columns relaxes them from
// the row just reached and picks the next column to finish, the least
// distance, the first unheld one among equals; an unheld column reached
// at the least distance ends the search at once. In integers every value
// is exact: costs within X (2^53 / 32 on a decimal grid, 2^62 / 64 scaled)
// keep distances and prices within 16 X, inside 64 bits.
#include "small_assignment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include <type_traits>

#include "cost_survey.h"
#include "path_scan.h"
#include "shortest_path_solver.h"
#include "exact_costs.h"
#include "exact_limits.h"
#include "route_plan.h"
#include "tie_rule.h"

namespace coopt {
namespace {

// The sides of the solver's arrays: its rows (the caller's smaller side)
// and columns.
constexpr int MOST_ROWS = TALL_SHORT_SIDE;
constexpr int MOST_COLUMNS = TALL_LONG_SIDE;
static_assert(PLAIN_SIDE <= MOST_ROWS && SMALL_LONG_SIDE <= MOST_COLUMNS);

// The first count entries of an array of at least FILLED_AT_ONCE set to
// value. Up to FILLED_AT_ONCE all of them are written, a few stores in
// place of a call to memset, which costs more than a tiny solve's rows;
// the entries past count are never read before they are written.
constexpr int FILLED_AT_ONCE = 8;
static_assert(FILLED_AT_ONCE <= MOST_ROWS && FILLED_AT_ONCE <= MOST_COLUMNS);
template <class U>
inline void fill_first(U* array, int count, U value) {
  if (count <= FILLED_AT_ONCE) {
    for (int k = 0; k < FILLED_AT_ONCE; k++) array[k] = value;
  } else {
    std::fill(array, array + count, value);
  }
}

// n x m cells: on the stack up to the small square's, else on the heap.
template <class T>
class Cells {
 public:
  explicit Cells(std::size_t count) {
    if (count > sizeof local_ / sizeof local_[0]) {
      heap_.resize(count);
      data_ = heap_.data();
    }
  }
  Cells(const Cells&) = delete;
  Cells& operator=(const Cells&) = delete;
  T* data() { return data_; }
  T& operator[](std::size_t k) { return data_[k]; }

 private:
  T local_[PLAIN_SIDE * SMALL_LONG_SIDE];
  std::vector<T> heap_;
  T* data_ = local_;
};

template <class T>
class SmallSolver {
 public:
  // c: n x m row-major, n <= MOST_ROWS, m <= MOST_COLUMNS, n <= m.
  SmallSolver(const T* c, int n, int m) : c_(c), n_(n), m_(m) {
    fill_first(v_, m, T(0));
    fill_first(x_, n, -1);
    fill_first(y_, m, -1);
  }

  void solve() {
    for (int f = 0; f < n_; f++) {
      if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::int32_t>) {
        augment_scanning(f);
      } else {
        augment(f);
      }
    }
  }
  const int* column_of_row() const { return x_; }
  const T* prices() const { return v_; }

 private:
  // Above every distance: no column is unrelaxed after a pass.
  static constexpr T NONE = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                                  : std::numeric_limits<T>::max();

  void augment(int f) {
    bool finished[MOST_COLUMNS];
    T d[MOST_COLUMNS];
    int pred[MOST_COLUMNS];
    int finished_columns[MOST_COLUMNS];
    T finished_at[MOST_COLUMNS];
    fill_first(finished, m_, false);
    fill_first(d, m_, NONE);
    int count = 0;
    int row = f;
    T base = 0;
    bool reached = false;  // a least distance known: after the first pass
    T dmin = 0;
    int best = -1;
    for (;;) {
      const T* cost = c_ + static_cast<std::size_t>(row) * m_;
      best = -1;
      T best_d = NONE;
      bool best_unheld = false;
      for (int j = 0; j < m_; j++) {
        if (finished[j]) continue;
        const T h = cost[j] - v_[j] - base;
        if (h < d[j]) {
          d[j] = h;
          pred[j] = row;
        }
        const bool unheld = y_[j] < 0;
        if (reached && unheld && d[j] == dmin) {
          best = j;
          best_d = dmin;
          break;
        }
        if (d[j] < best_d || (d[j] == best_d && unheld && !best_unheld)) {
          best = j;
          best_d = d[j];
          best_unheld = unheld;
        }
      }
      dmin = best_d;
      reached = true;
      if (y_[best] < 0) break;
      finished[best] = true;
      finished_columns[count] = best;
      finished_at[count] = dmin;
      count++;
      row = y_[best];
      base = c_[static_cast<std::size_t>(row) * m_ + best] - v_[best] - dmin;
    }
    for (int k = 0; k < count; k++) v_[finished_columns[k]] += finished_at[k] - dmin;
    flip(f, best, pred);
  }

  // The same search with the solver's own kernel (path_scan.h), for the
  // types it has: finished columns carry its marks in d and v, their prices
  // kept aside until the search ends, exactly as the solver keeps them.
  void augment_scanning(int f) {
    using Marks = ScanMarks<T>;
    T d[MOST_COLUMNS];
    int pred[MOST_COLUMNS];
    int finished_columns[MOST_COLUMNS];
    T finished_at[MOST_COLUMNS];
    T saved_price[MOST_COLUMNS];
    std::fill(d, d + m_, Marks::finished_distance);
    T least;
    int best = scan_row(row(f), v_, d, pred, y_, m_, T(0), f, Marks::no_least, least);
    int count = 0;
    while (y_[best] >= 0) {
      const int j1 = best;
      const T dmin = least;
      const int i = y_[j1];
      const T base = row(i)[j1] - v_[j1] - dmin;
      finished_columns[count] = j1;
      finished_at[count] = dmin;
      saved_price[count] = v_[j1];
      count++;
      d[j1] = Marks::finished_distance;
      v_[j1] = Marks::finished_price;
      best = scan_row(row(i), v_, d, pred, y_, m_, base, i, dmin, least);
    }
    const T dmin = least;
    for (int k = 0; k < count; k++) v_[finished_columns[k]] = saved_price[k] + (finished_at[k] - dmin);
    flip(f, best, pred);
  }

  const T* row(int i) const { return c_ + static_cast<std::size_t>(i) * m_; }

  // Flips the path that ends at the unheld column sink.
  void flip(int f, int sink, const int* pred) {
    for (int j = sink;;) {
      const int i = pred[j];
      y_[j] = i;
      std::swap(j, x_[i]);
      if (i == f) break;
    }
  }

  const T* c_;
  int n_;
  int m_;
  T v_[MOST_COLUMNS];
  int x_[MOST_ROWS];
  int y_[MOST_COLUMNS];
};

// The solver's columns of its n rows, kept for SmallPairs's readers.
SmallPairs pairs_of(const int* column_of_row, int n, int m, bool transposed) {
  SmallPairs pairs;
  pairs.n = n;
  pairs.m = m;
  pairs.transposed = transposed;
  std::copy(column_of_row, column_of_row + n, pairs.column_of_row);
  return pairs;
}

template <class T>
SmallPairs solve_small(const T* c, int n, int m, bool transposed) {
  SmallSolver<T> solver(c, n, m);
  solver.solve();
  return pairs_of(solver.column_of_row(), n, m, transposed);
}

// Whether a solve in doubles of the n x m costs c (every |c| at most
// largest_cost), its assignment x (column_of_row) and its column prices v,
// proves x the only optimum of the exact costs, so that every exact solve
// gives x too.
//
// With u_i = c(i, x_i) - v(x_i) and r* = c - u - v, both exactly, any other
// assignment x' differs from x by cycles of rows trading columns and by
// paths that leave a column x holds (vacated) and end on a column x leaves
// free; each costs, beyond x, the r* of its cells off x, minus those of
// x's cells it gives up, minus the price of the vacated column. Prices are
// <= 0 and those of free columns 0 (checked), so a part costs more than x
// when one of its cells off x has r* clearly above 0, or when it is a path
// whose vacated column's price is clearly below 0. The rest, the doubtful
// cells and columns, form a graph of rows; x is the sole optimum when it
// has no cycle and no path from a row whose column could be vacated at no
// cost to a free column.
//
// Taking u_i = fl(c(i, x_i) - v(x_i)), r = fl(fl(c - v) - u) is 0 on x and
// within b = 3 u A of r* (u = 2^-53, A = |c| + |v| + |u|, plus two steps of
// the subnormal spacing). Every r is asked to be at least -2 b (the solve's
// duals are feasible up to rounding), so a part of k <= n rows costs at
// least 4 k b less than x's plus one r off it or its vacated -price: above
// T = 4 n b, either makes it cost more than x. Twice that T is asked, which
// covers the rounding of b and T themselves.
class SoleOptimumCheck {
 public:
  SoleOptimumCheck(const int* column_of_row, const double* v, int n, int m)
      : n_(n), m_(m), words_((m + 63) / 64), x_(column_of_row), v_(v) {
    std::fill(holder_, holder_ + m, -1);
    for (int i = 0; i < n; i++) holder_[x_[i]] = i;
  }

  bool sole(const double* c, double largest_cost) {
    if (!mark_doubtful(c, largest_cost)) return false;
    std::fill(state_, state_ + n_, UNSEEN);
    for (int i = 0; i < n_; i++) {
      const bool reaches_free = visit(i);
      if (cycle_) return false;
      if (reaches_free && -v_[x_[i]] <= doubt_limit_) return false;
    }
    return true;
  }

 private:
  enum State : unsigned char { UNSEEN, ON_PATH, REACHES_FREE, REACHES_NONE };
  static constexpr int MOST_WORDS = (MOST_COLUMNS + 63) / 64;

  // The doubtful cells off x, row by row; false when a price or an r breaks
  // the rules above.
  bool mark_doubtful(const double* c, double largest_cost) {
    double largest_price = 0.0;
    for (int j = 0; j < m_; j++) {
      if (!(v_[j] <= 0.0) || (holder_[j] < 0 && v_[j] != 0.0)) return false;
      largest_price = std::max(largest_price, -v_[j]);
    }
    double largest_dual = 0.0;
    for (int i = 0; i < n_; i++) {
      dual_[i] = c[static_cast<std::size_t>(i) * m_ + x_[i]] - v_[x_[i]];
      largest_dual = std::max(largest_dual, std::fabs(dual_[i]));
    }
    constexpr double UNIT_ROUNDOFF = 0x1p-53;
    constexpr double SUBNORMAL_STEPS = 0x1p-1073;
    const double b = 3.0 * UNIT_ROUNDOFF * (largest_cost + largest_price + largest_dual) + SUBNORMAL_STEPS;
    doubt_limit_ = 8.0 * n_ * b;
    bool feasible = true;
    for (int i = 0; i < n_; i++) {
      const double* row = c + static_cast<std::size_t>(i) * m_;
      for (int w = 0; w < words_; w++) {
        std::uint64_t bits = 0;
        const int end = std::min(m_, 64 * w + 64);
        for (int j = 64 * w; j < end; j++) {
          const double r = (row[j] - v_[j]) - dual_[i];
          feasible &= r >= -2.0 * b;
          bits |= static_cast<std::uint64_t>(r <= doubt_limit_) << (j - 64 * w);
        }
        doubtful_[i][w] = bits;
      }
      doubtful_[i][x_[i] / 64] &= ~(std::uint64_t{1} << (x_[i] % 64));
    }
    return feasible;
  }

  // Whether row i reaches a free column through doubtful cells; raises
  // cycle_ on a cycle.
  bool visit(int i) {
    if (state_[i] == ON_PATH) {
      cycle_ = true;
      return false;
    }
    if (state_[i] != UNSEEN) return state_[i] == REACHES_FREE;
    state_[i] = ON_PATH;
    bool reaches_free = false;
    for (int w = 0; w < words_ && !cycle_; w++) {
      for (std::uint64_t bits = doubtful_[i][w]; bits != 0 && !cycle_; bits &= bits - 1) {
        const int j = 64 * w + std::countr_zero(bits);
        reaches_free = (holder_[j] < 0 || visit(holder_[j])) || reaches_free;
      }
    }
    state_[i] = reaches_free ? REACHES_FREE : REACHES_NONE;
    return reaches_free;
  }

  int n_;
  int m_;
  int words_;
  const int* x_;
  const double* v_;
  int holder_[MOST_COLUMNS];
  double dual_[MOST_ROWS];
  std::uint64_t doubtful_[MOST_ROWS][MOST_WORDS];
  State state_[MOST_ROWS];
  bool cycle_ = false;
  double doubt_limit_ = 0.0;
};

bool sole_optimum(const double* c, int n, int m, const int* column_of_row, const double* v,
                  double largest_cost) {
  SoleOptimumCheck check(column_of_row, v, n, m);
  return check.sole(c, largest_cost);
}

// Other reals, without forbidden pairs, as the routes take them: exactly
// when scale_to_integers gives them 64-bit integers (a part of the cells,
// the first row, fails whenever the whole does, and costs less to try),
// else in doubles, where each step computes what the solver's does, in
// the same order, so that it chooses alike. The solve in doubles runs
// first: when it proves its assignment the only exact optimum
// (sole_optimum), that is also what the integers would give, and the
// scaling (most of a small call's time) is skipped.
SmallPairs solve_small_reals(const double* costs, int rows, int columns, bool maximize, double largest_cost) {
  const bool transposed = rows > columns;
  const int n = transposed ? columns : rows;
  const int m = transposed ? rows : columns;
  const double sign = maximize ? -1.0 : 1.0;
  // A least-cost solve of a wide or square matrix reads the costs as given
  // (x * 1.0 is x, bit for bit); the others, a copy turned and signed.
  Cells<double> copy(transposed || maximize ? static_cast<std::size_t>(n) * m : 0);
  if (transposed || maximize) {
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) {
        const std::size_t at = transposed ? static_cast<std::size_t>(j) * m + i : static_cast<std::size_t>(i) * m + j;
        copy[at] = costs[static_cast<std::size_t>(i) * columns + j] * sign;
      }
    }
  }
  const double* c = transposed || maximize ? copy.data() : costs;
  SmallSolver<double> in_doubles(c, n, m);
  in_doubles.solve();
  if (sole_optimum(c, n, m, in_doubles.column_of_row(), in_doubles.prices(), largest_cost)) {
    return pairs_of(in_doubles.column_of_row(), n, m, transposed);
  }
  Matrix<double> part;
  part.resize(1, m);
  std::copy(c, c + m, part.m_matrix[0]);
  if (scale_to_integers(part, Width::int64)) {
    Matrix<double> whole;
    whole.resize(n, m);
    for (int i = 0; i < n; i++) {
      std::copy(c + static_cast<std::size_t>(i) * m, c + static_cast<std::size_t>(i + 1) * m, whole.m_matrix[i]);
    }
    if (const std::optional<ScaledCosts> scaled = scale_to_integers(whole, Width::int64)) {
      return solve_small(scaled->values64.data(), n, m, transposed);
    }
  }
  return pairs_of(in_doubles.column_of_row(), n, m, transposed);
}

}  // namespace

bool takes_short_path(int rows, int columns) {
  if (rows <= 0 || columns <= 0) return false;
  const int smaller = std::min(rows, columns);
  const int larger = std::max(rows, columns);
  if (smaller <= PLAIN_SIDE && larger <= SMALL_LONG_SIDE) return true;
  return rows > columns && columns <= TALL_SHORT_SIDE && rows <= TALL_LONG_SIDE;
}

namespace {

// What the survey alone settles: an entry no route takes (a NaN, or the
// infinity on the side a cost can never be forbidden on) is invalid, and
// a matrix without a finite cost is infeasible. Otherwise nothing.
std::optional<AssignmentStatus> status_from_survey(const CostSurvey& survey, bool maximize) {
  if (survey.any_nan || (maximize ? survey.any_positive_infinity : survey.any_negative_infinity)) {
    return AssignmentStatus::INVALID_ENTRY;
  }
  if (!survey.any_finite()) return AssignmentStatus::INFEASIBLE;
  return std::nullopt;
}

// The least and greatest of the allowed integer costs.
struct IntegerRange {
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  std::int64_t greatest = std::numeric_limits<std::int64_t>::min();
};

// The costs times factor, rounded, into c in the solver's orientation
// (n x m, n <= m); a cell equal to forbidden_value is marked in forbidden
// instead and its c left unset, outside the range returned.
IntegerRange grid_integers(const double* costs, int rows, int columns, bool transposed, double factor,
                           double forbidden_value, Cells<std::int64_t>& c, Cells<unsigned char>& forbidden) {
  const int m = transposed ? rows : columns;
  // Plain pointers and local bounds: through the Cells the compiler would
  // reload each after every store.
  std::int64_t* to = c.data();
  unsigned char* marks = forbidden.data();
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  std::int64_t greatest = std::numeric_limits<std::int64_t>::min();
  for (int i = 0; i < rows; i++) {
    const double* row = costs + static_cast<std::size_t>(i) * columns;
    for (int j = 0; j < columns; j++) {
      const double x = row[j];
      const std::size_t at = transposed ? static_cast<std::size_t>(j) * m + i : static_cast<std::size_t>(i) * m + j;
      const bool marked = x == forbidden_value;
      marks[at] = marked;
      if (marked) continue;
      const std::int64_t value = static_cast<std::int64_t>(nearest_integer_inline(x * factor));
      to[at] = value;
      least = std::min(least, value);
      greatest = std::max(greatest, value);
    }
  }
  IntegerRange range;
  range.least = least;
  range.greatest = greatest;
  return range;
}

// The n solver rows' columns for the integers c, solved in 32 bits where
// the largest magnitude fits the solver's bound, as the routes then hold
// them (half the bytes to scan), else in 64.
void solve_grid_integers(Cells<std::int64_t>& c, int n, int m, std::int64_t largest, int* column_of_row) {
  if (largest <= LARGEST_INT32_COST) {
    Cells<std::int32_t> narrow(static_cast<std::size_t>(n) * m);
    std::copy(c.data(), c.data() + n * m, narrow.data());
    SmallSolver<std::int32_t> solver(narrow.data(), n, m);
    solver.solve();
    for (int i = 0; i < n; i++) column_of_row[i] = solver.column_of_row()[i];
  } else {
    SmallSolver<std::int64_t> solver(c.data(), n, m);
    solver.solve();
    for (int i = 0; i < n; i++) column_of_row[i] = solver.column_of_row()[i];
  }
}

// Whether any of the n solver rows holds a forbidden cell: the forbidden
// price was not enough to avoid one, so no allowed assignment exists.
bool holds_forbidden(Cells<unsigned char>& forbidden, int n, int m, const int* column_of_row) {
  for (int i = 0; i < n; i++) {
    if (forbidden[static_cast<std::size_t>(i) * m + column_of_row[i]]) return true;
  }
  return false;
}

// Costs on a decimal grid of the given places, as integers: nullopt where
// they (or the forbidden price, when any cell is forbidden) pass the grid
// route's bound (route_plan.h), within which the large path solves these
// same integers, in 32-bit integers or in doubles.
std::optional<SmallPairs> solve_small_grid(const double* costs, int rows, int columns, bool maximize,
                                           int places, bool forbidden_any) {
  const bool transposed = rows > columns;
  const int n = transposed ? columns : rows;
  const int m = transposed ? rows : columns;
  const double sign = maximize ? -1.0 : 1.0;
  // Forbidden cells are marked until their price is known.
  Cells<std::int64_t> c(static_cast<std::size_t>(n) * m);
  Cells<unsigned char> forbidden(static_cast<std::size_t>(n) * m);
  const IntegerRange range =
      grid_integers(costs, rows, columns, transposed, sign * POWERS_OF_10[places], sign * HUGE_VAL, c, forbidden);
  if (!(std::max(-range.least, range.greatest) <= INTEGERS_EXACT_IN_DOUBLES)) return std::nullopt;
  const std::int64_t big = forbidden_price<std::int64_t>(n, range.least, range.greatest);
  if (forbidden_any) {
    if (!(big <= INTEGERS_EXACT_IN_DOUBLES)) return std::nullopt;
    for (int k = 0; k < n * m; k++) {
      if (forbidden[k]) c[k] = big;
    }
  }
  int column_of_row[MOST_ROWS];
  const std::int64_t largest = std::max({-range.least, range.greatest, forbidden_any ? big : 0});
  solve_grid_integers(c, n, m, largest, column_of_row);
  if (forbidden_any && holds_forbidden(forbidden, n, m, column_of_row)) {
    SmallPairs infeasible;
    infeasible.status = AssignmentStatus::INFEASIBLE;
    return infeasible;
  }
  return pairs_of(column_of_row, n, m, transposed);
}

}  // namespace

std::optional<SmallPairs> small_assignment_pairs(const double* costs, int rows, int columns, bool maximize) {
  if (!takes_short_path(rows, columns)) return std::nullopt;
  CostSurvey survey;
  survey.add(costs, static_cast<std::size_t>(rows) * columns);
  if (const std::optional<AssignmentStatus> status = status_from_survey(survey, maximize)) {
    SmallPairs refused;
    refused.status = *status;
    return refused;
  }
  // The infinity on the optimizing side marks a pair that may not be chosen.
  const bool forbidden_any = maximize ? survey.any_negative_infinity : survey.any_positive_infinity;
  const std::optional<int> places = survey.places();
  if (!places) {
    const double largest_cost = std::max(-survey.least(), survey.greatest());
    if (forbidden_any || !(largest_cost <= LARGEST_COST)) return std::nullopt;
    return solve_small_reals(costs, rows, columns, maximize, largest_cost);
  }
  return solve_small_grid(costs, rows, columns, maximize, *places, forbidden_any);
}

void SmallPairs::write(std::int64_t* rows_out, std::int64_t* columns_out) const {
  if (!transposed) {
    for (int i = 0; i < n; i++) {
      rows_out[i] = i;
      columns_out[i] = column_of_row[i];
    }
    return;
  }
  // The solver's rows are the caller's columns: the caller's rows ascending.
  int column_of[MOST_COLUMNS];
  std::fill(column_of, column_of + m, -1);
  for (int j = 0; j < n; j++) column_of[column_of_row[j]] = j;
  int k = 0;
  for (int i = 0; i < m; i++) {
    if (column_of[i] < 0) continue;
    rows_out[k] = i;
    columns_out[k] = column_of[i];
    k++;
  }
}

LinearAssignment SmallPairs::assignment() const {
  LinearAssignment result;
  result.status = status;
  if (status != AssignmentStatus::OPTIMAL) return result;
  std::int64_t rows[MOST_ROWS];
  std::int64_t columns[MOST_ROWS];
  write(rows, columns);
  result.rows.assign(rows, rows + n);
  result.columns.assign(columns, columns + n);
  return result;
}

std::optional<LinearAssignment> small_linear_sum_assignment(const double* costs, int rows, int columns,
                                                            bool maximize) {
  const std::optional<SmallPairs> pairs = small_assignment_pairs(costs, rows, columns, maximize);
  if (!pairs) return std::nullopt;
  return pairs->assignment();
}

}  // namespace coopt
