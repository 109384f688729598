// talquin: one optimal assignment of a paired cost matrix, and the reduced
// costs that prove it optimal.
#include <cstring>
#include <iostream>
#include <string>

#include "align.h"

namespace {
const char* const kUsage =
    "Usage: talquin <one_opt_align_file> <mod_paired_cost_matrix_file> "
    "<ori_paired_cost_matrix_file>";
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage << std::endl;
    return 0;
  }
  if (argc != 4) {
    std::cout << kUsage << std::endl;
    return 1;
  }
  const std::string one_opt_align_file = argv[1];
  const std::string mod_paired_cost_matrix_file = argv[2];
  const std::string ori_paired_cost_matrix_file = argv[3];
  std::cout << "Program: talquin" << std::endl << std::endl;
  std::cout << "Output alignment will be stored at: " << one_opt_align_file << std::endl;
  std::cout << "Output modified paired cost matrix will be stored at: "
            << mod_paired_cost_matrix_file << std::endl;
  std::cout << "Input original paired cost matrix will be read at: "
            << ori_paired_cost_matrix_file << std::endl
            << std::endl;
  return talquin(one_opt_align_file, mod_paired_cost_matrix_file, ori_paired_cost_matrix_file);
}
