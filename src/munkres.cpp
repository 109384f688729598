#include "munkres.h"

#include <iostream>
#include <limits>
#include <utility>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Exchanges two matrices' storage without copying a cell.
void swap_storage(Matrix<double>& a, Matrix<double>& b) {
  std::swap(a.m_matrix, b.m_matrix);
  std::swap(a.m_rows, b.m_rows);
  std::swap(a.m_columns, b.m_columns);
}

}  // namespace

Munkres::Munkres(std::ostream* step3_progress) : step3_progress_(step3_progress) {}

void Munkres::start(int row_count, int column_count) {
  rows = row_count;
  columns = column_count;
  row_covered.assign(rows, 0);
  col_covered.assign(columns, 0);
  star_in_row.assign(rows, -1);
  star_in_col.assign(columns, -1);
  prime_in_row.assign(rows, -1);
  first_zero_.assign(rows, -1);
  least_.assign(rows, 0.0);
  above_least_.assign(rows, 0.0);
  least_column_.assign(rows, -1);
  column_delta_.assign(columns, 0.0);
  excluded_.assign(columns, 0);
  excluded_row_ = -1;
  uncovered_columns_.clear();
  primed_rows_.clear();
}

void Munkres::solve(std::vector<int>& alignment, Matrix<double>& matrix) {
  swap_storage(cost, matrix);
  start(cost.m_rows, cost.m_columns);
  int next = solve_exact();
  if (next != 0) {
    if (next < 0) next = step12();
    while (next != 0) {
      if (next == 3) {
        next = step3();
      } else if (next == 4) {
        next = step4();
      } else {
        next = step5();
      }
    }
  }
  alignment.assign(star_in_row.begin(), star_in_row.end());
  swap_storage(cost, matrix);
  row_covered.clear();
  col_covered.clear();
}

int Munkres::step12() {
  // Row pass: every row is reduced by its true minimum, negative or positive,
  // so no entry is negative afterwards. A row whose minimum is 0 is unchanged.
  for (int i = 0; i < rows; i++) {
    double* row = cost.m_matrix[i];
    double minimum = row[0];
    for (int j = 1; j < columns; j++) {
      if (row[j] < minimum) minimum = row[j];
    }
    if (minimum != 0.0) {
      for (int j = 0; j < columns; j++) row[j] = row[j] - minimum;
    }
  }
  // Column pass, square matrices only: with fewer rows than columns a column
  // reduction changes which assignment is cheapest (one row 5 1 3 would get
  // column 0), because unused columns must keep a dual value of 0. After the
  // row pass nothing is negative, so the least entry of a column is the one
  // a scan stopping at the first 0 would find.
  if (rows == columns) {
    std::vector<double> minimum(cost.m_matrix[0], cost.m_matrix[0] + columns);
    for (int i = 1; i < rows; i++) {
      const double* row = cost.m_matrix[i];
      for (int j = 0; j < columns; j++) {
        if (row[j] < minimum[j]) minimum[j] = row[j];
      }
    }
    for (int j = 0; j < columns; j++) {
      if (!(minimum[j] > 0.0)) minimum[j] = 0.0;
    }
    for (int i = 0; i < rows; i++) {
      double* row = cost.m_matrix[i];
      for (int j = 0; j < columns; j++) {
        if (minimum[j] > 0.0) row[j] = row[j] - minimum[j];
      }
    }
  }
  // Initial stars: earlier rows win shared columns, leftmost free zero first.
  for (int i = 0; i < rows; i++) {
    const double* row = cost.m_matrix[i];
    for (int j = 0; j < columns; j++) {
      if (star_in_col[j] < 0 && row[j] == 0.0) {
        star_in_row[i] = j;
        star_in_col[j] = i;
        break;
      }
    }
  }
  return 3;
}

void Munkres::offer(int row, int column, double value) {
  if (!(value > 0.0)) {
    if (first_zero_[row] < 0 || column < first_zero_[row]) first_zero_[row] = column;
  } else if (least_column_[row] < 0) {
    least_[row] = value;
    least_column_[row] = column;
    above_least_[row] = kInfinity;
  } else if (value < least_[row]) {
    above_least_[row] = least_[row];
    least_[row] = value;
    least_column_[row] = column;
  } else if (value == least_[row]) {
    if (column < least_column_[row]) least_column_[row] = column;
  } else if (value < above_least_[row]) {
    above_least_[row] = value;
  }
}

void Munkres::rebuild_row(int i) {
  first_zero_[i] = -1;
  least_column_[i] = -1;
  above_least_[i] = kInfinity;
  const double* row = cost.m_matrix[i];
  const bool excluding = i == excluded_row_;
  for (int j : uncovered_columns_) {
    if (excluding && excluded_[j]) continue;
    offer(i, j, row[j]);
  }
}

int Munkres::step3() {
  int count = 0;
  uncovered_columns_.clear();
  for (int i = 0; i < rows; i++) row_covered[i] = 0;
  for (int j = 0; j < columns; j++) {
    col_covered[j] = star_in_col[j] >= 0;
    if (col_covered[j]) {
      count++;
    } else {
      uncovered_columns_.push_back(j);
    }
  }
  report_progress(count);
  if (count >= rows) return 0;
  for (int i = 0; i < rows; i++) rebuild_row(i);
  return 4;
}

void Munkres::report_progress(int count) {
  if (step3_progress_ == nullptr) return;
  if (first_covercount_ < 0) first_covercount_ = count;
  if (first_covercount_ < rows) {
    const double percent = static_cast<double>(count - first_covercount_) * 100.0 /
                           static_cast<double>(rows - first_covercount_);
    *step3_progress_ << "progress = " << percent << "%" << std::endl;
  }
}

// Adds delta to every covered row, then subtracts it from every uncovered
// column: per cell the same two operations, in the same order, as the
// literal adjustment. (x + d) - 0.0 and x - 0.0 are x + d and x exactly, so
// a covered row can be done in one branch-free pass.
void Munkres::adjust(double delta) {
  for (int j = 0; j < columns; j++) column_delta_[j] = col_covered[j] ? 0.0 : delta;
  const double* subtract = column_delta_.data();
  for (int i = 0; i < rows; i++) {
    double* row = cost.m_matrix[i];
    if (row_covered[i]) {
      for (int j = 0; j < columns; j++) row[j] = (row[j] + delta) - subtract[j];
      if (excluded_row_ >= 0 && !row_touched_[i]) {
        row_touched_[i] = 1;
        touched_rows_.push_back(i);
      }
    } else {
      if (uncovered_columns_.size() * 4 > static_cast<std::size_t>(columns)) {
        for (int j = 0; j < columns; j++) row[j] = row[j] - subtract[j];
      } else {
        for (int j : uncovered_columns_) row[j] = row[j] - delta;
      }
      // Subtracting delta keeps the order of the row's values (rounding is
      // monotone) but may merge neighbours. Cells holding the least become
      // fl(least - delta); every other cell stays at or above
      // fl(above - delta). While that is still larger, the least column is
      // unchanged; otherwise a tie may have formed: look again. A least of
      // exactly delta turns into zeros: delta is the smallest positive value
      // of all uncovered cells, and x - delta is exact for x in [delta, 2 delta]
      // so precisely the cells equal to delta become 0.
      if (least_column_[i] >= 0) {
        const double least = least_[i] - delta;
        const double above = above_least_[i] - delta;
        if (!(least > 0.0)) {
          first_zero_[i] = least_column_[i];
          least_column_[i] = -1;
        } else if (above > least) {
          least_[i] = least;
          above_least_[i] = above;
        } else {
          rebuild_row(i);
        }
      }
    }
  }
  if (excluded_row_ >= 0) {
    for (int j : uncovered_columns_) {
      if (!column_touched_[j]) {
        column_touched_[j] = 1;
        touched_columns_.push_back(j);
      }
    }
  }
}

int Munkres::step4() {
  int found = -1;
  for (int i = 0; i < rows; i++) {
    if (!row_covered[i] && first_zero_[i] >= 0) {
      found = i;
      break;
    }
  }
  if (found >= 0) {
    zero_row = found;
    zero_col = first_zero_[found];
  } else {
    // The least positive uncovered cell, earliest in row-major order.
    int best = -1;
    for (int i = 0; i < rows; i++) {
      if (row_covered[i] || least_column_[i] < 0) continue;
      if (best < 0 || least_[i] < least_[best]) best = i;
    }
    if (best < 0) return NO_CANDIDATE;
    if (cutoff_ >= 0.0) {
      adjusted_total_ += least_[best];
      if (adjusted_total_ > cutoff_) return ABOVE_OPTIMUM;
    }
    zero_row = best;
    zero_col = least_column_[best];
    adjust(least_[best]);
  }
  prime_in_row[zero_row] = zero_col;
  primed_rows_.push_back(zero_row);
  const int star = star_in_row[zero_row];
  if (star < 0) return 5;
  row_covered[zero_row] = 1;
  col_covered[star] = 0;
  uncovered_columns_.push_back(star);
  for (int i = 0; i < rows; i++) {
    if (row_covered[i] || (i == excluded_row_ && excluded_[star])) continue;
    offer(i, star, cost.m_matrix[i][star]);
  }
  return 4;
}

int Munkres::step5() {
  // prime, star, prime, ..., prime: each star's column is that of the prime
  // before it, each star's row holds the prime after it.
  path_.clear();
  path_.emplace_back(zero_row, zero_col);
  int column = zero_col;
  for (;;) {
    const int star_row = star_in_col[column];
    if (star_row < 0) break;
    const int prime_column = prime_in_row[star_row];
    if (prime_column < 0) break;  // cannot happen with marks made by the steps
    path_.emplace_back(star_row, column);
    path_.emplace_back(star_row, prime_column);
    column = prime_column;
  }
  for (std::size_t k = 0; k < path_.size(); k += 2) {
    const auto [r, c] = path_[k];
    star_in_row[r] = c;
    star_in_col[c] = r;
  }
  for (int r : primed_rows_) prime_in_row[r] = -1;
  primed_rows_.clear();
  return 3;
}

void Munkres::countzeros(std::string label) {
  int count = 0;
  for (int i = 0; i < cost.m_rows; i++) {
    for (int j = 0; j < cost.m_columns; j++) {
      if (cost(i, j) == 0.0) count++;
    }
  }
  std::cout << "zero-count at " << label << " = " << count << std::endl;
}
