#include "repair_cutoff.h"

#include <cmath>

#include "exact_limits.h"

namespace coopt {

// Why the bound holds.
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
double repair_cutoff(const Matrix<double>& start, const Matrix<double>& original,
                     const std::vector<int>& stars, int real_rows) {
  constexpr double u = 1.0 / SUM_LIMIT;  // the unit roundoff, 2^-53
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

}  // namespace coopt
