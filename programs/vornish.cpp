// vornish: every column that each row of a range receives in some optimal
// assignment, from the files that talquin wrote.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "align.h"

namespace {
const char* const kUsage =
    "Usage: vornish <opt_pairs_file> <one_opt_align_file> <mod_paired_cost_matrix_file> "
    "<ori_paired_cost_matrix_file> <start_row> <end_row>";

// As strtol reads it in base 10, taken as an int: leading blanks and a sign
// are accepted, the number ends at the first non-digit, a text that is no
// number gives 0.
int row_number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage << std::endl;
    return 0;
  }
  if (argc != 7) {
    std::cout << kUsage << std::endl;
    return 1;
  }
  const std::string one_opt_align_file = argv[2];
  const std::string mod_paired_cost_matrix_file = argv[3];
  const std::string ori_paired_cost_matrix_file = argv[4];
  const int start_row = row_number(argv[5]);
  const int end_row = row_number(argv[6]);
  const std::string opt_pairs_file =
      std::string(argv[1]) + "_" + std::to_string(start_row) + "_" + std::to_string(end_row);

  std::cout << "Program: vornish" << std::endl << std::endl;
  std::cout << "Output optimal pairs will be stored at: " << opt_pairs_file << std::endl;
  std::cout << "Input optimal alignment will be read at: " << one_opt_align_file << std::endl;
  std::cout << "Input modified paired cost matrix file will be read at: "
            << mod_paired_cost_matrix_file << std::endl;
  std::cout << "Input original paired cost matrix file will be read at: "
            << ori_paired_cost_matrix_file << std::endl;
  std::cout << "Input start row index: " << start_row << std::endl;
  std::cout << "Input end row index: " << end_row << std::endl << std::endl;
  return vornish(opt_pairs_file, one_opt_align_file, mod_paired_cost_matrix_file,
                 ori_paired_cost_matrix_file, start_row, end_row);
}
