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
//
// Excluded cells are flagged for their row and never primed nor taken as
// the least value, whatever the adjustments make of them, so a repair can
// never hand a row back a column it already has, and every row's loop ends
// (its set grows with each repair of optimal cost). A re-solve left with no
// cell to prime ends the row.
//
// Two shortcuts give the same sets with less work: integer costs with exact
// sums take every set at once from the zero graph (zero_graph_pairs.cpp),
// and a re-solve stops as soon as its adjustments rule out the optimal cost
// (repair_cutoff.cpp). Otherwise each re-solve restores only the rows and
// columns it changed.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "munkres.h"
#include "progress_line.h"
#include "repair_cutoff.h"
#include "repair_state.h"
#include "zero_graph_pairs.h"

namespace coopt {
namespace {

// Builds the square working problem of a wide one: the modified rows, then
// (columns - rows) rows of w; returns the star column of every working row.
std::vector<int> embed_square(Matrix<double>& square, const std::vector<int>& alignment,
                              const Matrix<double>& modified, const Matrix<double>& original) {
  const int real_rows = modified.m_rows;
  const int columns = modified.m_columns;
  square.resize(columns, columns);
  for (int i = 0; i < real_rows; i++)
    for (int j = 0; j < columns; j++) square(i, j) = modified.m_matrix[i][j];

  std::vector<int> holder(columns, -1);
  for (int i = 0; i < real_rows; i++) holder[alignment[i]] = i;
  int first_free = 0;
  while (holder[first_free] >= 0) first_free++;

  std::vector<double> w(columns, 0.0);
  for (int j = 0; j < columns; j++) {
    const int i = holder[j];
    if (i < 0) continue;
    const double u = original.m_matrix[i][first_free] - modified.m_matrix[i][first_free];
    const double value = u - (original.m_matrix[i][j] - modified.m_matrix[i][j]);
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

void Munkres::vornish(std::vector<std::set<int>>& opt_pairs, const std::vector<int>& alignment,
                      const Matrix<double>& modified, const Matrix<double>& original,
                      int start_row, int end_row, std::ostream& progress) {
  const int real_rows = modified.m_rows;
  check_stop();
  if (zero_graph_pairs(opt_pairs, alignment, modified, original, start_row, end_row, progress)) {
    return;  // no working copy was needed
  }
  // The state every re-solve starts from: the modified matrix itself when
  // square, the square embedding otherwise.
  Matrix<double> embedded;
  const Matrix<double>* saved = &modified;
  std::vector<int> stars;
  if (modified.m_rows == modified.m_columns) {
    stars = alignment;
  } else {
    stars = embed_square(embedded, alignment, modified, original);
    saved = &embedded;
  }
  cost_ = *saved;
  start(cost_.m_rows, cost_.m_columns);
  for (int i = 0; i < rows_; i++) {
    star_in_row_[i] = stars[i];
    star_in_col_[stars[i]] = i;
  }
  double optimal_cost = 0.0;
  for (int i = 0; i < real_rows; i++) optimal_cost += original.m_matrix[i][alignment[i]];

  const std::size_t base = opt_pairs.size();
  // An empty range may be wider than an int can count: its width is 0.
  const int n = end_row < start_row ? 0 : end_row - start_row + 1;
  for (int k = 0; k < n; k++) {
    opt_pairs.emplace_back();
    opt_pairs[base + k].insert(alignment[start_row + k]);
  }
  RepairState repair(rows_, columns_);
  repair.cutoff = repair_cutoff(*saved, original, stars, real_rows);
  for (int k = 0; k < n; k++) {
    repair_ = &repair;
    enumerate_row_by_repairs(start_row + k, opt_pairs, base, k, n, *saved, original,
                             optimal_cost, real_rows);
    repair_ = nullptr;
    write_progress_line(progress, k + 1, n);
  }
  row_covered_.clear();
  col_covered_.clear();
}

// Re-solves for row r until one does not reach the optimal cost. Each
// re-solve starts from the saved state and changes only the rows it covered
// (and row r), the columns it uncovered and the marks; only those are put
// back afterwards.
void Munkres::enumerate_row_by_repairs(int r, std::vector<std::set<int>>& opt_pairs,
                                       std::size_t base, int k, int n,
                                       const Matrix<double>& saved,
                                       const Matrix<double>& original, double optimal_cost,
                                       int real_rows) {
  RepairState& repair = *repair_;
  std::set<int>& found = opt_pairs[base + k];
  const std::vector<int> saved_star_in_row = star_in_row_;
  const std::vector<int> saved_star_in_col = star_in_col_;
  const int start_row = r - k;
  for (;;) {
    check_stop();
    const int own = star_in_row_[r];
    star_in_row_[r] = -1;
    star_in_col_[own] = -1;
    for (int c : found) {
      cost_.m_matrix[r][c] = FORBIDDEN_COST;
      repair.excluded[c] = 1;
    }
    repair.excluded_row = r;
    repair.adjusted_total = 0.0;
    repair.touch_row(r);

    // A re-solve that ends otherwise than done found nothing left to prime
    // (no repair exists), or its adjustments already rule out the optimum.
    const bool repaired = run_steps(Next::step3) == Next::done;
    repair.excluded_row = -1;
    for (int c : found) repair.excluded[c] = 0;

    bool equal = false;
    if (repaired) {
      double new_cost = 0.0;
      for (int i = 0; i < real_rows; i++) new_cost += original.m_matrix[i][star_in_row_[i]];
      equal = new_cost == optimal_cost;
    }
    if (equal) {
      for (int m = k; m < n; m++) opt_pairs[base + m].insert(star_in_row_[start_row + m]);
    }

    for (int i : repair.touched_rows) {
      std::copy(saved.m_matrix[i], saved.m_matrix[i] + columns_, cost_.m_matrix[i]);
    }
    for (int j : repair.touched_columns) {
      for (int i = 0; i < rows_; i++) cost_.m_matrix[i][j] = saved.m_matrix[i][j];
    }
    repair.forget_touched();
    star_in_row_ = saved_star_in_row;
    star_in_col_ = saved_star_in_col;
    for (int i : primed_rows_) prime_in_row_[i] = -1;
    primed_rows_.clear();
    if (!equal) return;
  }
}

}  // namespace coopt
