// Solves a paired cost matrix file with the programs' build of the engine
// and writes the result's bits, for the Python tests to compare with the
// module's: rows and columns (int64), the alignment (int64 each), then the
// reduced costs (double each, row by row), all in native byte order.
// Usage: dump_solution <matrix_file>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <vector>

#include "coopt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: dump_solution <matrix_file>" << std::endl;
    return 2;
  }
  coopt::Matrix<double> costs;
  const coopt::ReadStatus status = coopt::read_paired_cost_matrix(costs, argv[1]);
  if (status != coopt::ReadStatus::OK) {
    std::cerr << coopt::matrix_read_message(status, argv[1]) << std::endl;
    return 1;
  }
  const coopt::Solution solution = coopt::solve(costs);
  std::vector<std::int64_t> head = {costs.m_rows, costs.m_columns};
  head.insert(head.end(), solution.alignment.begin(), solution.alignment.end());
  std::fwrite(head.data(), sizeof(std::int64_t), head.size(), stdout);
  for (int i = 0; i < costs.m_rows; i++)
    std::fwrite(solution.reduced.m_matrix[i], sizeof(double), costs.m_columns, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
