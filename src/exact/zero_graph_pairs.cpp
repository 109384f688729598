// Every optimal pair at once, for integer costs, by strongly connected
// components of the zero graph.
//
// When the modified matrix is an exact dual certificate for the original
// one (original - modified = u_i + v_j in every cell, no negative entry, a
// zero on every aligned cell), the optimal assignments are exactly the
// perfect matchings on its zeros. Row i may then take column j != a_i (its
// aligned column) iff some alternating cycle runs a_i -> j -> ... -> a_i,
// where an arc c -> j means "the row holding c can move to j", i.e. the row
// holding c has a zero at j. So (i, j) is an optimal pair iff j = a_i or
// j and a_i lie in one strongly connected component.
//
// With fewer rows than columns, the added zero-cost rows (see
// munkres_vornish.cpp) hold the columns no real row holds and have a zero
// wherever w_j = 0; they are all alike, so one extra node Z stands for them:
// every unheld column has an arc to Z, and Z an arc to every column with
// w_j = 0.
//
// The repair-by-repair enumeration finds exactly these sets when every sum
// it forms is exact: each re-solve either follows zeros (an optimal
// assignment giving the row a new column, as long as one exists) or adjusts,
// and then ends above the optimum. So for integer costs small enough for
// exact sums, and an exactly consistent certificate, this one linear pass
// gives the same sets, and so the same file, as the re-solves. Anything
// else (decimals, huge values, a modified matrix that is only nearly
// consistent) goes through the re-solves.
#include "zero_graph_pairs.h"

#include <cmath>
#include <ostream>
#include <vector>

#include "exact_limits.h"
#include "progress_line.h"
#include "strongly_connected_components.h"

namespace coopt {

bool zero_graph_pairs(std::vector<std::set<int>>& opt_pairs, const std::vector<int>& alignment,
                      const Matrix<double>& modified, const Matrix<double>& original,
                      int start_row, int end_row, std::ostream& progress) {
  const int real_rows = modified.m_rows;
  const int all_columns = modified.m_columns;

  // Integers only, and every row-order sum of original costs exact.
  double largest = 0.0;
  for (int i = 0; i < real_rows; i++) {
    for (int j = 0; j < all_columns; j++) {
      const double c = original.m_matrix[i][j];
      if (!is_small_integer(c) || !is_small_integer(modified.m_matrix[i][j])) return false;
      largest = std::fmax(largest, std::fabs(c));
    }
  }
  if (largest * real_rows >= SUM_LIMIT) return false;

  // original - modified = u_i + v_j exactly, with u_0 = 0.
  std::vector<double> v(all_columns);
  for (int j = 0; j < all_columns; j++) v[j] = original.m_matrix[0][j] - modified.m_matrix[0][j];
  for (int i = 1; i < real_rows; i++) {
    const double u = (original.m_matrix[i][0] - modified.m_matrix[i][0]) - v[0];
    for (int j = 0; j < all_columns; j++) {
      if ((original.m_matrix[i][j] - modified.m_matrix[i][j]) - v[j] != u) return false;
    }
  }

  // Columns no real row holds, and the zero-cost rows' values w_j.
  std::vector<int> holder(all_columns, -1);
  for (int i = 0; i < real_rows; i++) holder[alignment[i]] = i;
  const bool wide = real_rows < all_columns;
  std::vector<char> released(all_columns, 0);  // w_j == 0
  if (wide) {
    int first_free = 0;
    while (holder[first_free] >= 0) first_free++;
    for (int j = 0; j < all_columns; j++) {
      const double w = v[first_free] - v[j];
      if (holder[j] < 0 && w != 0.0) return false;  // unheld columns must agree
      if (w < 0.0) return false;
      released[j] = w == 0.0;
    }
  }

  const int z = all_columns;  // the node standing for the zero-cost rows
  const auto successor = [&](int node, int k) -> int {
    if (node == z) {
      if (k >= all_columns) return -2;
      return released[k] ? k : -1;
    }
    const int i = holder[node];
    if (i < 0) return k == 0 ? z : -2;
    if (k >= all_columns) return -2;
    return (k != node && modified.m_matrix[i][k] == 0.0) ? k : -1;
  };
  const std::vector<int> component =
      strongly_connected_components(wide ? all_columns + 1 : all_columns, successor);

  // An empty range may be wider than an int can count: its width is 0.
  const int n = end_row < start_row ? 0 : end_row - start_row + 1;
  for (int k = 0; k < n; k++) {
    const int r = start_row + k;
    std::set<int>& found = opt_pairs.emplace_back();
    const int own = alignment[r];
    found.insert(own);
    const double* row = modified.m_matrix[r];
    for (int j = 0; j < all_columns; j++) {
      if (row[j] == 0.0 && component[j] == component[own]) found.insert(j);
    }
    write_progress_line(progress, k + 1, n);
  }
  return true;
}

}  // namespace coopt
