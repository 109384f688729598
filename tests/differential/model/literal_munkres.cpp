#include "literal_munkres.h"

#include <iostream>
#include <utility>

using coopt::Matrix;

LiteralMunkres::LiteralMunkres(std::ostream* step3_progress) : step3_progress_(step3_progress) {}

bool LiteralMunkres::is_excluded(int row, int column) const {
  return row == excluded_row_ && excluded_columns_->count(column) != 0;
}

void LiteralMunkres::solve(std::vector<int>& alignment, Matrix<double>& matrix) {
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

int LiteralMunkres::step12() {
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

int LiteralMunkres::step3() {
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

int LiteralMunkres::step4() {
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

int LiteralMunkres::step5() {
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

void LiteralMunkres::countzeros(std::string label) {
  int count = 0;
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      if (cost(i, j) == 0.0) count++;
    }
  }
  std::cout << "zero-count at " << label << " = " << count << std::endl;
}
// Enumeration of every optimal pair of a row range by repeated repair.
//
// For each row r of the range: take r's star away, exclude from r every
// column already found for it, and let steps 3-5 repair the assignment. A
// repair whose original cost (summed in row order) equals the alignment's
// exactly gives r a new column, and gives every later row of the range the
// column it holds in that repair; the first repair of another cost, or one
// that finds nothing to prime, ends the row.
//
// Why this finds every optimal column of a square problem: the modified
// matrix is a reduced matrix with duals that prove the alignment optimal, so
// the optimal assignments are exactly the perfect matchings on its zeros. If
// one of them gives r a column c that is not yet excluded, the symmetric
// difference with the alignment holds an alternating path of zeros from r
// over c to r's own column, and step 4 finds such a path (maybe another one)
// without adjusting. A repair that adjusts ends above the optimum, since each
// adjustment lowers every full assignment's reduced cost by the same amount.
//
// Fewer rows than columns: the modified matrix alone cannot price a repair
// that ends in a column no row held, because that frees r's aligned column,
// whose dual value the file does not show. We therefore solve the square
// problem that adds (columns - rows) rows of cost 0. Its optimal assignments,
// cut to the real rows, are exactly the optimal ones of the wide problem.
// The solver leaves column duals v_j with v_j = 0 on the columns no row holds
// (those were uncovered at every adjustment) and v_j <= 0 elsewhere; the
// reduced cost of a zero-cost row is then w_j = -v_j >= 0, 0 on every
// unheld column. From the files, original - modified = u_i + v_j, so for a
// column j held by row i and a column j0 that no row holds:
//   w_j = (original(i, j0) - modified(i, j0)) - (original(i, j) - modified(i, j)).
// Each added row is given one unheld column as its star, so the repair starts
// from a perfect assignment on zeros again. The added rows stay in memory
// only; they never reach a file and their cost 0 does not enter any sum.
#include <iostream>

#include "literal_munkres.h"

namespace {

// Builds the square working problem of a wide one: the modified rows, then
// (columns - rows) rows of w; returns the star column of every working row.
std::vector<int> embed_square(Matrix<double>& square, std::vector<int>& alignment,
                              Matrix<double>& modified, Matrix<double>& original) {
  const int real_rows = modified.m_rows;
  const int columns = modified.m_columns;
  square.resize(columns, columns);
  for (int i = 0; i < real_rows; i++)
    for (int j = 0; j < columns; j++) square(i, j) = modified(i, j);

  std::vector<int> holder(columns, -1);
  for (int i = 0; i < real_rows; i++) holder[alignment[i]] = i;
  int first_free = 0;
  while (holder[first_free] >= 0) first_free++;

  std::vector<double> w(columns, 0.0);
  for (int j = 0; j < columns; j++) {
    const int i = holder[j];
    if (i < 0) continue;
    const double u = original(i, first_free) - modified(i, first_free);
    const double value = u - (original(i, j) - modified(i, j));
    // Rounding can leave a tiny negative where the exact value is 0.
    w[j] = value > 0.0 ? value : 0.0;
  }
  std::vector<int> stars(alignment.begin(), alignment.end());
  for (int j = 0; j < columns; j++) {
    if (holder[j] >= 0) continue;
    const int d = static_cast<int>(stars.size());
    for (int c = 0; c < columns; c++) square(d, c) = w[c];
    stars.push_back(j);
  }
  return stars;
}

}  // namespace

void LiteralMunkres::vornish(std::vector<std::set<int>>& opt_pairs, std::vector<int>& alignment,
                      Matrix<double>& modified, Matrix<double>& original, int start_row,
                      int end_row, std::ostream& progress) {
  const int real_rows = modified.m_rows;
  std::vector<int> stars;
  if (modified.m_rows == modified.m_columns) {
    cost = modified;
    stars = alignment;
  } else {
    stars = embed_square(cost, alignment, modified, original);
  }
  rows = cost.m_rows;
  columns = cost.m_columns;
  marks.resize(rows, columns);
  row_covered.assign(rows, false);
  col_covered.assign(columns, false);

  double optimal_cost = 0.0;
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) marks(i, j) = MARK_NONE;
    marks(i, stars[i]) = MARK_STAR;
    if (i < real_rows) optimal_cost += original(i, alignment[i]);
  }

  const std::size_t base = opt_pairs.size();
  // An empty range may be wider than an int can count: its width is 0.
  const int n = end_row < start_row ? 0 : end_row - start_row + 1;
  for (int k = 0; k < n; k++) {
    opt_pairs.emplace_back();
    opt_pairs[base + k].insert(alignment[start_row + k]);
  }
  const Matrix<int> saved_marks(marks);
  const Matrix<double> saved_cost(cost);

  for (int k = 0; k < n; k++) {
    const int r = start_row + k;
    std::set<int>& found = opt_pairs[base + k];
    for (;;) {
      marks(r, alignment[r]) = MARK_NONE;
      for (int c : found) cost(r, c) = FORBIDDEN_COST;
      excluded_row_ = r;
      excluded_columns_ = &found;

      bool repaired = true;
      int next = 3;
      while (next != 0) {
        if (next == 3) {
          next = step3();
        } else if (next == 4) {
          next = step4();
        } else if (next == 5) {
          next = step5();
        } else {
          repaired = false;  // nothing left to prime: no repair exists
          break;
        }
      }
      excluded_row_ = -1;
      excluded_columns_ = nullptr;

      bool equal = false;
      std::vector<int> new_alignment(real_rows, 0);
      if (repaired) {
        double new_cost = 0.0;
        for (int i = 0; i < real_rows; i++) {
          for (int j = 0; j < columns; j++) {
            if (marks(i, j) == MARK_STAR) {
              new_alignment[i] = j;
              new_cost += original(i, j);
              break;
            }
          }
        }
        equal = new_cost == optimal_cost;
      }
      if (equal) {
        for (int m = k; m < n; m++) opt_pairs[base + m].insert(new_alignment[start_row + m]);
      }
      marks = saved_marks;
      cost = saved_cost;
      if (!equal) break;
    }
    const double percent = (static_cast<double>(k) + 1.0) * 100.0 / static_cast<double>(n);
    progress << "progress = " << percent << "%" << std::endl;
  }
  row_covered.clear();
  col_covered.clear();
}
