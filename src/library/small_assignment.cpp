// Shortest augmenting paths row by row from prices 0, in 64-bit integers,
// on the stack. The search is the solver's (shortest_path_solver.cpp,
// path_scan.h): each pass over the unfinished columns relaxes them from
// the row just reached and picks the next column to finish, the least
// distance, the first unheld one among equals; an unheld column reached
// at the least distance ends the search at once. Every value is an exact
// integer: costs within X = 2^53 / 32 keep distances and prices within a
// few n X, far inside 64 bits.
#include "small_assignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cost_survey.h"
#include "exact_limits.h"
#include "tie_rule.h"

namespace coopt {
namespace {

// The grid route's bound (linear_sum_assignment.cpp: integers stay exact
// in doubles through a solve within 2^53 / 32): within it the large path
// solves these same integers, in 32-bit integers or in doubles.
constexpr double EXACT_GRID = SUM_LIMIT / 32.0;

class SmallSolver {
 public:
  // c: n x m row-major, n <= PLAIN_SIDE, m <= SMALL_LONG_SIDE, n <= m.
  SmallSolver(const std::int64_t* c, int n, int m) : c_(c), n_(n), m_(m) {
    std::fill(v_, v_ + m, 0);
    std::fill(x_, x_ + n, -1);
    std::fill(y_, y_ + m, -1);
  }

  void solve() {
    for (int f = 0; f < n_; f++) augment(f);
  }
  const int* column_of_row() const { return x_; }

 private:
  static constexpr std::int64_t NONE = std::numeric_limits<std::int64_t>::max();

  void augment(int f) {
    bool finished[SMALL_LONG_SIDE] = {};
    std::int64_t d[SMALL_LONG_SIDE];
    int pred[SMALL_LONG_SIDE];
    int finished_columns[SMALL_LONG_SIDE];
    std::int64_t finished_at[SMALL_LONG_SIDE];
    std::fill(d, d + m_, NONE);
    int count = 0;
    int row = f;
    std::int64_t base = 0;
    bool reached = false;  // a least distance known: after the first pass
    std::int64_t dmin = 0;
    int best = -1;
    for (;;) {
      const std::int64_t* cost = c_ + static_cast<std::size_t>(row) * m_;
      best = -1;
      std::int64_t best_d = NONE;
      for (int j = 0; j < m_; j++) {
        if (finished[j]) continue;
        const std::int64_t h = cost[j] - v_[j] - base;
        if (h < d[j]) {
          d[j] = h;
          pred[j] = row;
        }
        if (reached && y_[j] < 0 && d[j] == dmin) {
          best = j;
          best_d = dmin;
          break;
        }
        if (d[j] < best_d || (d[j] == best_d && y_[j] < 0 && y_[best] >= 0)) {
          best = j;
          best_d = d[j];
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
    for (int j = best;;) {
      const int i = pred[j];
      y_[j] = i;
      std::swap(j, x_[i]);
      if (i == f) break;
    }
  }

  const std::int64_t* c_;
  int n_;
  int m_;
  std::int64_t v_[SMALL_LONG_SIDE];
  int x_[PLAIN_SIDE];
  int y_[SMALL_LONG_SIDE];
};

}  // namespace

std::optional<LinearAssignment> small_linear_sum_assignment(const double* costs, int rows, int columns,
                                                            bool maximize) {
  const bool transposed = rows > columns;
  const int n = transposed ? columns : rows;
  const int m = transposed ? rows : columns;
  if (n > PLAIN_SIDE || m > SMALL_LONG_SIDE || n <= 0) return std::nullopt;
  CostSurvey survey;
  survey.add(costs, static_cast<std::size_t>(rows) * columns);
  LinearAssignment result;
  const bool forbidden_any = maximize ? survey.any_negative_infinity : survey.any_positive_infinity;
  if (survey.any_nan || (maximize ? survey.any_positive_infinity : survey.any_negative_infinity)) {
    result.status = AssignmentStatus::invalid_entry;
    return result;
  }
  if (!survey.any_finite()) {
    result.status = AssignmentStatus::infeasible;
    return result;
  }
  const std::optional<int> places = survey.places();
  if (!places) return std::nullopt;
  const double sign = maximize ? -1.0 : 1.0;
  const double factor = sign * POWERS_OF_10[*places];
  const double forbidden_value = sign * HUGE_VAL;
  // The integers in the solver's orientation; forbidden cells marked until
  // M is known.
  std::int64_t c[PLAIN_SIDE * SMALL_LONG_SIDE];
  bool forbidden[PLAIN_SIDE * SMALL_LONG_SIDE];
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  std::int64_t greatest = std::numeric_limits<std::int64_t>::min();
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      const double x = costs[static_cast<std::size_t>(i) * columns + j];
      const std::size_t at = transposed ? static_cast<std::size_t>(j) * m + i : static_cast<std::size_t>(i) * m + j;
      forbidden[at] = x == forbidden_value;
      if (forbidden[at]) continue;
      const std::int64_t value = static_cast<std::int64_t>(nearest_integer(x * factor));
      c[at] = value;
      least = std::min(least, value);
      greatest = std::max(greatest, value);
    }
  }
  if (!(std::max(-least, greatest) <= EXACT_GRID)) return std::nullopt;
  const std::int64_t big = static_cast<std::int64_t>(n) * (greatest - least) + greatest + 1;
  if (forbidden_any) {
    if (!(big <= EXACT_GRID)) return std::nullopt;
    for (int k = 0; k < n * m; k++) {
      if (forbidden[k]) c[k] = big;
    }
  }
  SmallSolver solver(c, n, m);
  solver.solve();
  const int* column_of_row = solver.column_of_row();
  for (int i = 0; i < n && forbidden_any; i++) {
    if (forbidden[static_cast<std::size_t>(i) * m + column_of_row[i]]) {
      result.status = AssignmentStatus::infeasible;
      return result;
    }
  }
  result.rows.reserve(static_cast<std::size_t>(n));
  result.columns.reserve(static_cast<std::size_t>(n));
  if (!transposed) {
    for (int i = 0; i < n; i++) {
      result.rows.push_back(i);
      result.columns.push_back(column_of_row[i]);
    }
    return result;
  }
  int column_of[SMALL_LONG_SIDE];
  std::fill(column_of, column_of + m, -1);
  for (int j = 0; j < n; j++) column_of[column_of_row[j]] = j;
  for (int i = 0; i < m; i++) {
    if (column_of[i] < 0) continue;
    result.rows.push_back(i);
    result.columns.push_back(column_of[i]);
  }
  return result;
}

}  // namespace coopt
