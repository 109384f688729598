// solve_timer solve <matrix>: seconds spent in the solve alone.
// solve_timer fast <matrix>: the same for talquin --fast's solve.
// solve_timer enumerate <alignment> <modified> <original>: seconds spent
// checking the solution and listing the optimal pairs of every row.
#include <chrono>
#include <cstring>
#include <iostream>
#include <sstream>

#include "coopt.h"
#include "formats.h"
#include "fast_solve.h"
#include "munkres.h"

using namespace coopt;

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  if (argc == 3 && std::strcmp(argv[1], "solve") == 0) {
    Matrix<double> matrix;
    if (read_paired_cost_matrix(matrix, argv[2]) != ReadStatus::OK) return 1;
    Munkres munkres;
    std::vector<int> alignment;
    const auto start = Clock::now();
    munkres.solve(alignment, matrix);
    std::cout << std::chrono::duration<double>(Clock::now() - start).count() << "\n";
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "fast") == 0) {
    Matrix<double> matrix;
    if (read_paired_cost_matrix(matrix, argv[2]) != ReadStatus::OK) return 1;
    std::vector<int> alignment;
    const auto start = Clock::now();
    fast_solve(alignment, matrix);
    std::cout << std::chrono::duration<double>(Clock::now() - start).count() << "\n";
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "enumerate") == 0) {
    std::vector<int> alignment;
    Matrix<double> modified, original;
    if (read_alignment_vector(alignment, argv[2]) != ReadStatus::OK ||
        read_paired_cost_matrix(modified, argv[3]) != ReadStatus::OK ||
        read_paired_cost_matrix(original, argv[4]) != ReadStatus::OK)
      return 1;
    const auto start = Clock::now();
    const auto pairs = optimal_pairs(original, alignment, modified, 0, original.m_rows - 1);
    std::cout << std::chrono::duration<double>(Clock::now() - start).count() << "\n";
    return 0;
  }
  std::cerr << "usage: solve_timer solve <matrix> | fast <matrix> | enumerate <alignment> <modified> <original>\n";
  return 1;
}
