// The drivers of the two programs: the program edge. Each reads, checks,
// solves or enumerates, writes, and prints what its program prints after
// the banner, turning every failure into one line on standard error.
#ifndef COOPT_DRIVERS_H
#define COOPT_DRIVERS_H

#include <string>

namespace coopt {

// Each returns the exit status: 0 on success, 1 on any failure.
// fast: solve with fast_solve (talquin --fast) instead of the Munkres steps.
int talquin(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
            std::string ori_paired_cost_matrix_file, bool fast = false);
// opt_pairs_file is the full output path, range suffix included. Rows
// outside the int range are refused with the range message, which names
// them as rows_given ("<start> and <end>" when empty); an empty range
// (end_row < start_row) of any width gives the header-only file.
int vornish(std::string opt_pairs_file, std::string one_opt_align_file,
            std::string mod_paired_cost_matrix_file, std::string ori_paired_cost_matrix_file,
            long long start_row, long long end_row, std::string rows_given = "");

}  // namespace coopt

#endif
