#include "munkres.h"

#include <iostream>
#include <utility>

Munkres::Munkres(std::ostream* step3_progress) : step3_progress_(step3_progress) {}

bool Munkres::is_excluded(int row, int column) const {
  return row == excluded_row_ && excluded_columns_->count(column) != 0;
}

void Munkres::solve(std::vector<int>& alignment, Matrix<double>& matrix) {
  cost = matrix;
  rows = cost.m_rows;
  columns = cost.m_columns;
  // A reused object starts from clean marks, not from the last run's stars.
  marks.resize(rows, columns);
  marks.clear();
  row_covered.assign(rows, false);
  col_covered.assign(columns, false);

  int next = step12();
  while (next != 0) {
    if (next == 3) {
      next = step3();
    } else if (next == 4) {
      next = step4();
    } else {
      next = step5();
    }
  }

  alignment.resize(rows);
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      if (marks(i, j) == MARK_STAR) {
        alignment[i] = j;
        break;
      }
    }
  }
  matrix = cost;
  row_covered.clear();
  col_covered.clear();
}

int Munkres::step12() {
  // Row pass: every row is reduced by its true minimum, negative or positive,
  // so no entry is negative afterwards. A row whose minimum is 0 is unchanged.
  for (int i = 0; i < rows; i++) {
    double minimum = cost(i, 0);
    for (int j = 1; j < columns; j++) {
      if (cost(i, j) < minimum) minimum = cost(i, j);
    }
    if (minimum != 0.0) {
      for (int j = 0; j < columns; j++) cost(i, j) = cost(i, j) - minimum;
    }
  }
  // Column pass, square matrices only: with fewer rows than columns a column
  // reduction changes which assignment is cheapest (one row 5 1 3 would get
  // column 0), because unused columns must keep a dual value of 0.
  if (rows == columns) {
    for (int j = 0; j < columns; j++) {
      double minimum = cost(0, j);
      for (int i = 1; i < rows && minimum != 0.0; i++) {
        if (cost(i, j) < minimum) minimum = cost(i, j);
      }
      if (minimum > 0.0) {
        for (int i = 0; i < rows; i++) cost(i, j) = cost(i, j) - minimum;
      }
    }
  }
  for (int i = 0; i < rows; i++) row_covered[i] = false;
  for (int j = 0; j < columns; j++) col_covered[j] = false;
  // Initial stars: earlier rows win shared columns, leftmost free zero first.
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      if (col_covered[j]) continue;
      if (cost(i, j) == 0.0) {
        marks(i, j) = MARK_STAR;
        row_covered[i] = true;
        col_covered[j] = true;
        break;
      }
    }
  }
  return 3;
}

int Munkres::step3() {
  for (int i = 0; i < rows; i++) row_covered[i] = false;
  for (int j = 0; j < columns; j++) col_covered[j] = false;
  int count = 0;
  for (int j = 0; j < columns; j++) {
    for (int i = 0; i < rows; i++) {
      if (marks(i, j) == MARK_STAR) {
        col_covered[j] = true;
        count++;
        break;
      }
    }
  }
  if (step3_progress_ != nullptr) {
    if (first_covercount_ < 0) first_covercount_ = count;
    if (first_covercount_ < rows) {
      const double percent = static_cast<double>(count - first_covercount_) * 100.0 /
                             static_cast<double>(rows - first_covercount_);
      *step3_progress_ << "progress = " << percent << "%" << std::endl;
    }
  }
  return count < rows ? 4 : 0;
}

int Munkres::step4() {
  // One row-major pass over the uncovered cells: the first that is not
  // positive is primed; otherwise the least positive one (earliest on ties)
  // is made 0 by an adjustment and primed. Excluded cells take no part.
  bool found_zero = false;
  bool have_minimum = false;
  double minimum = 0.0;
  int minrow = 0;
  int mincol = 0;
  for (int i = 0; i < rows && !found_zero; i++) {
    if (row_covered[i]) continue;
    for (int j = 0; j < columns; j++) {
      if (col_covered[j] || is_excluded(i, j)) continue;
      const double value = cost(i, j);
      if (!(value > 0.0)) {
        zero_row = i;
        zero_col = j;
        found_zero = true;
        break;
      }
      if (!have_minimum || value < minimum) {
        have_minimum = true;
        minimum = value;
        minrow = i;
        mincol = j;
      }
    }
  }
  if (!found_zero) {
    if (!have_minimum) return NO_CANDIDATE;
    for (int i = 0; i < rows; i++) {
      if (!row_covered[i]) continue;
      for (int j = 0; j < columns; j++) cost(i, j) = cost(i, j) + minimum;
    }
    for (int j = 0; j < columns; j++) {
      if (col_covered[j]) continue;
      for (int i = 0; i < rows; i++) cost(i, j) = cost(i, j) - minimum;
    }
    zero_row = minrow;
    zero_col = mincol;
  }
  marks(zero_row, zero_col) = MARK_PRIME;
  for (int j = 0; j < columns; j++) {
    if (marks(zero_row, j) == MARK_STAR) {
      row_covered[zero_row] = true;
      col_covered[j] = false;
      return 4;
    }
  }
  return 5;
}

int Munkres::step5() {
  std::vector<std::pair<int, int>> path;
  path.emplace_back(zero_row, zero_col);
  auto on_path = [&path](int r, int c) {
    for (const auto& cell : path) {
      if (cell.first == r && cell.second == c) return true;
    }
    return false;
  };
  int c = zero_col;
  for (;;) {
    int star_row = -1;
    for (int r = 0; r < rows; r++) {
      if (marks(r, c) == MARK_STAR && !on_path(r, c)) {
        star_row = r;
        break;
      }
    }
    if (star_row < 0) break;
    path.emplace_back(star_row, c);
    int prime_col = -1;
    for (int j = 0; j < columns; j++) {
      if (marks(star_row, j) == MARK_PRIME && !on_path(star_row, j)) {
        prime_col = j;
        break;
      }
    }
    // Cannot happen with marks made by the steps: the star's column was
    // uncovered by the step 4 that primed a cell in the star's row.
    if (prime_col < 0) break;
    path.emplace_back(star_row, prime_col);
    c = prime_col;
  }
  for (const auto& cell : path) {
    int& mark = marks(cell.first, cell.second);
    if (mark == MARK_STAR) {
      mark = MARK_NONE;
    } else if (mark == MARK_PRIME) {
      mark = MARK_STAR;
    }
  }
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      if (marks(i, j) == MARK_PRIME) marks(i, j) = MARK_NONE;
    }
  }
  return 3;
}

void Munkres::countzeros(std::string label) {
  int count = 0;
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      if (cost(i, j) == 0.0) count++;
    }
  }
  std::cout << "zero-count at " << label << " = " << count << std::endl;
}
