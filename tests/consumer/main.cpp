/*
 * Solves a small fixed cost matrix through the public header and prints each row's column.
 */
#include <coopt/coopt.h>
#include <iostream>

int main() {
  const double c[3][3] = {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}};
  coopt::Matrix<double> costs;
  costs.resize(3, 3);
  for (int i = 0; i < 3; i++) for (int j = 0; j < 3; j++) costs(i, j) = c[i][j];
  // The least total is unique: 1 + 2 + 2 = 5, rows 0, 1, 2 taking columns 1, 0, 2.
  coopt::Solution s = coopt::solve(costs);
  for (int i = 0; i < 3; i++) std::cout << "row " << i << " -> column " << s.alignment[i] << "\n";
}
