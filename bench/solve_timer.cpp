// solve_timer solve <matrix>: seconds spent in the solve alone.
// solve_timer fast <matrix>: the same for talquin --fast's solve.
// solve_timer enumerate <alignment> <modified> <original>: seconds spent
// checking the solution and listing the optimal pairs of every row.
// solve_timer text <matrix> <output>: seconds spent reading the matrix,
// then writing it as talquin writes a modified matrix (fsync and rename
// included), on one line.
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
  if (argc == 4 && std::strcmp(argv[1], "text") == 0) {
    Matrix<double> matrix;
    const auto start = Clock::now();
    if (read_paired_cost_matrix(matrix, argv[2]) != ReadStatus::OK) return 1;
    const auto read = Clock::now();
    OutputFile out(argv[3]);
    if (!out.open()) return 1;
    write_paired_cost_matrix(out, matrix);
    if (!out.finish() || !out.commit()) return 1;
    const auto written = Clock::now();
    std::cout << std::chrono::duration<double>(read - start).count() << " "
              << std::chrono::duration<double>(written - read).count() << "\n";
    return 0;
  }
  std::cerr << "usage: solve_timer solve <matrix> | fast <matrix> | enumerate <alignment> <modified> <original>"
               " | text <matrix> <output>\n";
  return 1;
}
