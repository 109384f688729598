#include "munkres.h"

#include <sched.h>

#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>

#include "integer_solve.h"
#include "progress_line.h"

namespace coopt {
namespace {

constexpr double INFINITE_COST = std::numeric_limits<double>::infinity();

// Exchanges two matrices' storage without copying a cell.
void swap_storage(Matrix<double>& a, Matrix<double>& b) {
  std::swap(a.m_matrix, b.m_matrix);
  std::swap(a.m_rows, b.m_rows);
  std::swap(a.m_columns, b.m_columns);
}

}  // namespace

Munkres::Munkres(std::ostream* step3_progress)
    : step3_progress_(step3_progress), deferred_(*this) {}

Munkres::~Munkres() = default;

void Munkres::start(int row_count, int column_count) {
  rows_ = row_count;
  columns_ = column_count;
  row_covered_.assign(rows_, 0);
  col_covered_.assign(columns_, 0);
  star_in_row_.assign(rows_, -1);
  star_in_col_.assign(columns_, -1);
  prime_in_row_.assign(rows_, -1);
  first_zero_.assign(rows_, -1);
  least_.assign(rows_, 0.0);
  above_least_.assign(rows_, 0.0);
  least_column_.assign(rows_, -1);
  column_delta_.assign(columns_, 0.0);
  zero_rows_.assign((static_cast<std::size_t>(rows_) + 63) / 64, 0);
  uncovered_columns_.clear();
  primed_rows_.clear();
}

Munkres::Next Munkres::run_steps(Next next) {
  for (;;) {
    switch (next) {
      case Next::step3:
        check_stop();
        next = step3();
        break;
      case Next::step4:
        next = step4();
        break;
      case Next::step5:
        next = step5();
        break;
      default:
        return next;  // done
    }
  }
}

void Munkres::check_stop() const {
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw Stopped();
}

void Munkres::solve(std::vector<int>& alignment, Matrix<double>& matrix) {
  swap_storage(cost_, matrix);
  start(cost_.m_rows, cost_.m_columns);
  try {
    // The integer path's working state is gone before the steps go on.
    switch (IntegerSolve(*this).run()) {
      case IntegerSolve::Outcome::solved:
        break;
      case IntegerSolve::Outcome::not_eligible: {
        const Next next = step12();
        deferred_.begin();
        run_steps(next);
        break;
      }
      case IntegerSolve::Outcome::continue_at_step4:
        deferred_.begin();
        deferred_.open_phase();
        run_steps(Next::step4);
        break;
    }
  } catch (...) {
    deferred_.end();
    swap_storage(cost_, matrix);  // the caller keeps its storage
    throw;
  }
  deferred_.end();
  alignment.assign(star_in_row_.begin(), star_in_row_.end());
  swap_storage(cost_, matrix);
  row_covered_.clear();
  col_covered_.clear();
}

Munkres::Next Munkres::step12() {
  // Row pass: every row is reduced by its true minimum, negative or positive,
  // so no entry is negative afterwards. A row whose minimum is 0 is unchanged.
  for (int i = 0; i < rows_; i++) {
    double* row = cost_.m_matrix[i];
    double minimum = row[0];
    for (int j = 1; j < columns_; j++) {
      if (row[j] < minimum) minimum = row[j];
    }
    if (minimum != 0.0) {
      for (int j = 0; j < columns_; j++) row[j] = row[j] - minimum;
    }
  }
  // Column pass, square matrices only: with fewer rows than columns a column
  // reduction changes which assignment is cheapest (one row 5 1 3 would get
  // column 0), because unused columns must keep a dual value of 0. After the
  // row pass nothing is negative, so the least entry of a column is the one
  // a scan stopping at the first 0 would find.
  if (rows_ == columns_) {
    std::vector<double> minimum(cost_.m_matrix[0], cost_.m_matrix[0] + columns_);
    for (int i = 1; i < rows_; i++) {
      const double* row = cost_.m_matrix[i];
      for (int j = 0; j < columns_; j++) {
        if (row[j] < minimum[j]) minimum[j] = row[j];
      }
    }
    for (int j = 0; j < columns_; j++) {
      if (!(minimum[j] > 0.0)) minimum[j] = 0.0;
    }
    for (int i = 0; i < rows_; i++) {
      double* row = cost_.m_matrix[i];
      for (int j = 0; j < columns_; j++) {
        if (minimum[j] > 0.0) row[j] = row[j] - minimum[j];
      }
    }
  }
  // Initial stars: earlier rows win shared columns, leftmost free zero first.
  for (int i = 0; i < rows_; i++) {
    const double* row = cost_.m_matrix[i];
    for (int j = 0; j < columns_; j++) {
      if (star_in_col_[j] < 0 && row[j] == 0.0) {
        star_in_row_[i] = j;
        star_in_col_[j] = i;
        break;
      }
    }
  }
  return Next::step3;
}

void Munkres::offer(int row, int column, double value) {
  if (!(value > 0.0)) {
    if (first_zero_[row] < 0 || column < first_zero_[row]) first_zero_[row] = column;
    mark_zero_row(row);
  } else if (least_column_[row] < 0) {
    least_[row] = value;
    least_column_[row] = column;
    above_least_[row] = INFINITE_COST;
  } else if (value < least_[row]) {
    above_least_[row] = least_[row];
    least_[row] = value;
    least_column_[row] = column;
  } else if (value == least_[row]) {
    if (column < least_column_[row]) least_column_[row] = column;
  } else if (value < above_least_[row]) {
    above_least_[row] = value;
  }
  update_floor(row);
}

void Munkres::rebuild_row(int i) {
  if (deferred_.active()) deferred_.materialize_row(i);
  first_zero_[i] = -1;
  unmark_zero_row(i);
  least_column_[i] = -1;
  above_least_[i] = INFINITE_COST;
  const double* row = cost_.m_matrix[i];
  for (int j : uncovered_columns_) offer(i, j, row[j]);
  update_floor(i);
}

// Step 4's view from scratch, for covers set by someone else than step 3.
void Munkres::rebuild_uncovered() {
  uncovered_columns_.clear();
  for (int j = 0; j < columns_; j++) {
    if (!col_covered_[j]) uncovered_columns_.push_back(j);
  }
  for (int i = 0; i < rows_; i++) {
    if (!row_covered_[i]) rebuild_row(i);
  }
}

Munkres::Next Munkres::step3() {
  int count = 0;
  uncovered_columns_.clear();
  for (int i = 0; i < rows_; i++) row_covered_[i] = 0;
  for (int j = 0; j < columns_; j++) {
    col_covered_[j] = star_in_col_[j] >= 0;
    if (col_covered_[j]) {
      count++;
    } else {
      uncovered_columns_.push_back(j);
    }
  }
  report_progress(count);
  if (count >= rows_) {
    if (deferred_.active()) deferred_.close_phase(false);
    return Next::done;
  }
  if (deferred_.active()) {
    deferred_.close_phase(true);
    deferred_.open_phase();
  } else {
    for (int i = 0; i < rows_; i++) rebuild_row(i);
  }
  return Next::step4;
}

void Munkres::report_progress(int count) {
  if (step3_progress_ == nullptr) return;
  if (first_covercount_ < 0) first_covercount_ = count;
  if (first_covercount_ < rows_) {
    write_progress_line(*step3_progress_, count - first_covercount_, rows_ - first_covercount_);
  }
}

// Adds delta to every covered row, then subtracts it from every uncovered
// column: per cell the same two operations, in the same order, as the
// literal adjustment. (x + d) - 0.0 and x - 0.0 are x + d and x exactly, so
// a covered row can be done in one branch-free pass.
void Munkres::adjust(double delta) {
  const bool deferred = deferred_.active();
  if (deferred) {
    deferred_.log_adjustment(delta);
  } else {
    for (int j = 0; j < columns_; j++) column_delta_[j] = col_covered_[j] ? 0.0 : delta;
  }
  const double* subtract = column_delta_.data();
  for (int i = 0; i < rows_; i++) {
    double* row = cost_.m_matrix[i];
    if (row_covered_[i]) {
      if (deferred) continue;
      for (int j = 0; j < columns_; j++) row[j] = (row[j] + delta) - subtract[j];
    } else {
      if (deferred) {
        // the cells wait for the phase's end (or a rebuild of the row)
      } else if (uncovered_columns_.size() * 4 > static_cast<std::size_t>(columns_)) {
        for (int j = 0; j < columns_; j++) row[j] = row[j] - subtract[j];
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
          mark_zero_row(i);
          least_column_[i] = -1;
        } else if (above > least) {
          least_[i] = least;
          above_least_[i] = above;
          // Both moved down by delta, as the deferral's phase sum did: the
          // row's entry in the offers' tree holds.
          if (deferred) deferred_.lower_floor(i, least);
          continue;
        } else {
          rebuild_row(i);
        }
        update_floor(i);
      }
    }
  }
}

// Offers a newly uncovered column to every uncovered row (step 4).
void Munkres::offer_column(int column) {
  if (deferred_.active()) return deferred_.offer_column(column);
  for (int i = 0; i < rows_; i++) {
    if (row_covered_[i]) continue;
    offer(i, column, cost_.m_matrix[i][column]);
  }
}

Munkres::Next Munkres::step4() {
  int found = -1;
  for (std::size_t w = 0; w < zero_rows_.size(); w++) {
    if (zero_rows_[w] != 0) {
      found = static_cast<int>(w * 64) + __builtin_ctzll(zero_rows_[w]);
      break;
    }
  }
  if (found >= 0) {
    zero_row_ = found;
    zero_col_ = first_zero_[found];
  } else {
    // The least positive uncovered cell, earliest in row-major order.
    int best = -1;
    for (int i = 0; i < rows_; i++) {
      if (row_covered_[i] || least_column_[i] < 0) continue;
      if (best < 0 || least_[i] < least_[best]) best = i;
    }
    // An uncovered row always sees an uncovered column (rows <= columns).
    if (best < 0) throw std::logic_error("Munkres: step 4 found no uncovered cell");
    zero_row_ = best;
    zero_col_ = least_column_[best];
    adjust(least_[best]);
  }
  prime_in_row_[zero_row_] = zero_col_;
  primed_rows_.push_back(zero_row_);
  const int star = star_in_row_[zero_row_];
  if (star < 0) return Next::step5;
  row_covered_[zero_row_] = 1;
  update_floor(zero_row_);
  unmark_zero_row(zero_row_);
  col_covered_[star] = 0;
  uncovered_columns_.push_back(star);
  if (deferred_.active()) deferred_.note_cover(zero_row_, star);
  offer_column(star);
  return Next::step4;
}

Munkres::Next Munkres::step5() {
  // prime, star, prime, ..., prime: each star's column is that of the prime
  // before it, each star's row holds the prime after it.
  path_.clear();
  path_.emplace_back(zero_row_, zero_col_);
  int column = zero_col_;
  for (;;) {
    const int star_row = star_in_col_[column];
    if (star_row < 0) break;
    const int prime_column = prime_in_row_[star_row];
    if (prime_column < 0) break;  // cannot happen with marks made by the steps
    path_.emplace_back(star_row, column);
    path_.emplace_back(star_row, prime_column);
    column = prime_column;
  }
  for (std::size_t k = 0; k < path_.size(); k += 2) {
    const auto [r, c] = path_[k];
    star_in_row_[r] = c;
    star_in_col_[c] = r;
  }
  for (int r : primed_rows_) prime_in_row_[r] = -1;
  primed_rows_.clear();
  if (deferred_.active()) deferred_.leave_n(path_.back().second);  // the one column that had no star
  return Next::step3;
}

}  // namespace coopt
