// The drivers of the two programs: the program edge. Each reads, checks,
// solves or enumerates, writes, and prints what its program prints after
// the banner, turning every failure into one line on standard error.
#ifndef COOPT_DRIVERS_H
#define COOPT_DRIVERS_H

#include <cstddef>
#include <optional>
#include <string>

#include "exact_costs.h"

namespace coopt {

// vornish's options: every column whose regret is at most within (its text
// as given, for the banner) rather than the optimal pairs alone, and the
// regrets file beside the pairs file.
struct EnumerationOptions {
  std::optional<ExactLimit> within;
  std::string within_text;
  bool regrets = false;
};

// Each returns the exit status: 0 on success, 1 on any failure.
// fast: solve with fast_solve (talquin --fast) instead of the Munkres steps.
int talquin(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
            std::string ori_paired_cost_matrix_file, bool fast = false);
// talquin --best: the best least-cost assignments, the least of them
// exactly as talquin --fast writes it (with the reduced costs of exact
// duals), and all of them in the table at best_table_path (formats.h:
// write_best_table_line). best >= 1.
int talquin_best(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
                 std::string ori_paired_cost_matrix_file, std::size_t best);
// Where talquin --best writes its table: beside the alignment file.
inline std::string best_table_path(const std::string& one_opt_align_file) {
  return one_opt_align_file + ".best";
}
// opt_pairs_file is the full output path, range suffix included. Rows
// outside the int range are refused with the range message, which names
// them as rows_given ("<start> and <end>" when empty); an empty range
// (end_row < start_row) of any width gives the header-only file.
int vornish(std::string opt_pairs_file, std::string one_opt_align_file,
            std::string mod_paired_cost_matrix_file, std::string ori_paired_cost_matrix_file,
            long long start_row, long long end_row, std::string rows_given = "",
            const EnumerationOptions& options = {});

}  // namespace coopt

#endif
