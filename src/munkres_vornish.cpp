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
// sums take every set at once from the zero graph (optimal_pairs_exact.cpp),
// and a re-solve stops as soon as its adjustments rule out the optimal cost
// (repair_cutoff below). Otherwise each re-solve restores only the rows and
// columns it changed.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "munkres.h"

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

void Munkres::vornish(std::vector<std::set<int>>& opt_pairs, std::vector<int>& alignment,
                      Matrix<double>& modified, Matrix<double>& original, int start_row,
                      int end_row, std::ostream& progress) {
  const int real_rows = modified.m_rows;
  if (enumerate_exact(opt_pairs, alignment, modified, original, start_row, end_row, progress)) {
    return;  // no working copy was needed
  }
  // The state every re-solve starts from: the modified matrix itself when
  // square, the square embedding otherwise.
  Matrix<double> embedded;
  Matrix<double>* saved = &modified;
  std::vector<int> stars;
  if (modified.m_rows == modified.m_columns) {
    stars = alignment;
  } else {
    stars = embed_square(embedded, alignment, modified, original);
    saved = &embedded;
  }
  cost = *saved;
  start(cost.m_rows, cost.m_columns);
  for (int i = 0; i < rows; i++) {
    star_in_row[i] = stars[i];
    star_in_col[stars[i]] = i;
  }
  double optimal_cost = 0.0;
  for (int i = 0; i < real_rows; i++) optimal_cost += original.m_matrix[i][alignment[i]];

  const std::size_t base = opt_pairs.size();
  const int n = end_row - start_row + 1;
  for (int k = 0; k < n; k++) {
    opt_pairs.emplace_back();
    opt_pairs[base + k].insert(alignment[start_row + k]);
  }
  row_touched_.assign(rows, 0);
  column_touched_.assign(columns, 0);
  cutoff_ = repair_cutoff(*saved, original, stars, real_rows);
  for (int k = 0; k < n; k++) {
    const int r = start_row + k;
    enumerate_row_by_repairs(r, opt_pairs[base + k], opt_pairs, base, k, n, *saved, original,
                             optimal_cost, real_rows);
    const double percent = (static_cast<double>(k) + 1.0) * 100.0 / static_cast<double>(n);
    progress << "progress = " << percent << "%" << std::endl;
  }
  cutoff_ = -1.0;
  row_covered.clear();
  col_covered.clear();
}

// How far the adjustments of one re-solve may go before its repair can no
// longer have the optimal cost, in the doubles' own arithmetic.
//
// Let M be the start matrix (modified, or its square embedding), O the
// original costs (0 on the added rows), n the rows of M, u = 2^-53 the unit
// roundoff, and A the repair a re-solve ends with. Exactly (over the reals):
//  1. If O - M = a_i + b_j + e_ij with |e_ij| <= E, then for any two full
//     assignments the a and b cancel, so, the alignment having sum 0 in M,
//         O(A) - O(alignment) >= M(A) - 2nE.
//  2. Adjustments d_1..d_K (K <= n within one phase: each step 4 primes a
//     row that held no prime) lower every full assignment's sum by exactly
//     D = d_1 + ... + d_K in exact arithmetic. A ends on exact zeros of the
//     working doubles (stars and primes sit on cells that are exactly 0, and
//     (0 + d) - d is 0), and each of the at most 2K operations on a cell of
//     A rounds by at most u * (max M + D). So
//         M(A) >= D - 2nKu (max M + D).
//  3. Summing n original costs in row order errs by at most
//     g = n u / (1 - n u) times n max|O|, for each of the two sums.
// So if D (1 - 2n^2 u) > 2n^2 u max M + 2nE + 2 g n max|O|, the two row-order
// sums differ and the re-solve ends the row whatever it does next: it can
// stop at once. The bound below takes E from a fit of a and b, with the
// fit's own rounding, and doubles everything for safety.
double Munkres::repair_cutoff(Matrix<double>& start, Matrix<double>& original,
                              const std::vector<int>& stars, int real_rows) {
  constexpr double u = 1.0 / 9007199254740992.0;
  const int n = start.m_rows;
  const int m = start.m_columns;
  auto o = [&](int i, int j) { return i < real_rows ? original.m_matrix[i][j] : 0.0; };
  std::vector<double> b(m), a(n);
  for (int j = 0; j < m; j++) b[j] = o(0, j) - start.m_matrix[0][j];
  double largest_m = 0.0, largest_o = 0.0, largest_ab = 0.0;
  for (int i = 0; i < n; i++) a[i] = i == 0 ? 0.0 : (o(i, stars[i]) - start.m_matrix[i][stars[i]]) - b[stars[i]];
  for (double x : a) largest_ab = std::fmax(largest_ab, std::fabs(x));
  for (double x : b) largest_ab = std::fmax(largest_ab, std::fabs(x));
  double e = 0.0;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < m; j++) {
      const double mij = start.m_matrix[i][j];
      const double oij = o(i, j);
      largest_m = std::fmax(largest_m, std::fabs(mij));
      largest_o = std::fmax(largest_o, std::fabs(oij));
      e = std::fmax(e, std::fabs(((oij - mij) - a[i]) - b[j]));
    }
  }
  if (!std::isfinite(e) || !std::isfinite(largest_m) || !std::isfinite(largest_o)) return -1.0;
  // Rounding of the fit itself: four operations on magnitudes up to these.
  e += 8.0 * u * (largest_o + largest_m + 2.0 * largest_ab);
  const double nn = static_cast<double>(n);
  const double g = nn * u / (1.0 - nn * u);
  const double shrink = 1.0 - 2.0 * nn * nn * u;
  if (!(shrink > 0.5)) return -1.0;
  const double bound = (2.0 * nn * nn * u * largest_m + 2.0 * nn * e + 2.0 * g * nn * largest_o) / shrink;
  return 2.0 * bound;
}

// Re-solves for row r until one does not reach the optimal cost. Each
// re-solve starts from the saved state and changes only the rows it covered
// (and row r), the columns it uncovered and the marks; only those are put
// back afterwards.
void Munkres::enumerate_row_by_repairs(int r, std::set<int>& found,
                                       std::vector<std::set<int>>& opt_pairs, std::size_t base,
                                       int k, int n, Matrix<double>& saved,
                                       Matrix<double>& original, double optimal_cost,
                                       int real_rows) {
  const std::vector<int> saved_star_in_row = star_in_row;
  const std::vector<int> saved_star_in_col = star_in_col;
  const int start_row = r - k;
  for (;;) {
    const int own = star_in_row[r];
    star_in_row[r] = -1;
    star_in_col[own] = -1;
    for (int c : found) {
      cost.m_matrix[r][c] = FORBIDDEN_COST;
      excluded_[c] = 1;
    }
    excluded_row_ = r;
    adjusted_total_ = 0.0;
    row_touched_[r] = 1;
    touched_rows_.push_back(r);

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
        // Nothing left to prime (no repair exists), or the adjustments
        // already rule out the optimal cost.
        repaired = false;
        break;
      }
    }
    excluded_row_ = -1;
    for (int c : found) excluded_[c] = 0;

    bool equal = false;
    if (repaired) {
      double new_cost = 0.0;
      for (int i = 0; i < real_rows; i++) new_cost += original.m_matrix[i][star_in_row[i]];
      equal = new_cost == optimal_cost;
    }
    if (equal) {
      for (int m = k; m < n; m++) opt_pairs[base + m].insert(star_in_row[start_row + m]);
    }

    for (int i : touched_rows_) {
      std::copy(saved.m_matrix[i], saved.m_matrix[i] + columns, cost.m_matrix[i]);
    }
    for (int j : touched_columns_) {
      for (int i = 0; i < rows; i++) cost.m_matrix[i][j] = saved.m_matrix[i][j];
      column_touched_[j] = 0;
    }
    for (int i : touched_rows_) row_touched_[i] = 0;
    touched_rows_.clear();
    touched_columns_.clear();
    star_in_row = saved_star_in_row;
    star_in_col = saved_star_in_col;
    for (int i : primed_rows_) prime_in_row[i] = -1;
    primed_rows_.clear();
    if (!equal) return;
  }
}
