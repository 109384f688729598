// The drivers of talquin and vornish: the program edge, where statuses
// become messages on standard error and exit statuses.
#include <malloc.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "drivers.h"
#include "formats.h"
#include "cores.h"
#include "exact_assignment.h"
#include "fast_solve.h"
#include "input_checks.h"
#include "munkres.h"
#include "process.h"

namespace coopt {
namespace {

bool all_finite(const Matrix<double>& matrix) {
  for (int i = 0; i < matrix.m_rows; i++)
    for (int j = 0; j < matrix.m_columns; j++)
      if (!std::isfinite(matrix.m_matrix[i][j])) return false;
  return true;
}

bool regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Prints the line and returns the failure exit status.
int fail(const std::string& message) {
  std::cerr << message << std::endl;
  return 1;
}

int report_write_error(const std::string& path) { return fail("Error writing " + path); }

void print_time(double seconds) {
  std::cout << std::endl;
  std::cout << "Time = " << seconds << " seconds." << std::endl;
}

// Reads a cost matrix and checks its range; "" or the message to print.
std::string read_costs(Matrix<double>& matrix, const std::string& path, bool on_every_core = true) {
  const ReadStatus status = on_every_core ? read_paired_cost_matrix(matrix, path)
                                          : read_paired_cost_matrix_on_one_core(matrix, path);
  if (status != ReadStatus::OK) return matrix_read_message(status, path);
  if (!costs_within_range(matrix)) return cost_range_message(path);
  return "";
}

// Whether two output paths would replace one file, so that the second
// output would silently take the place of the first. A device (such as
// /dev/null) is written in place and may take both.
bool outputs_collide(const std::string& a, const std::string& b) {
  if (!same_file(a, b)) return false;
  struct stat st;
  return stat(a.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

}  // namespace

int talquin(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
            std::string ori_paired_cost_matrix_file, bool fast) {
  Matrix<double> matrix;
  const std::string unreadable = read_costs(matrix, ori_paired_cost_matrix_file);
  if (!unreadable.empty()) return fail(unreadable);
  std::cerr << "Inputs are valid" << std::endl;
  if (outputs_collide(one_opt_align_file, mod_paired_cost_matrix_file)) {
    return fail(one_opt_align_file + " and " + mod_paired_cost_matrix_file +
                " name the same file: the alignment and the modified matrix need one each");
  }

  // Both outputs are created before the solve, so that a path that cannot
  // be written fails at once; they are moved into place only when both are
  // complete, the alignment first, as it is written first.
  OutputFile alignment_out(one_opt_align_file);
  OutputFile matrix_out(mod_paired_cost_matrix_file);
  if (!alignment_out.open()) return report_write_error(one_opt_align_file);
  if (!matrix_out.open()) return report_write_error(mod_paired_cost_matrix_file);
  // Nobody would see the progress or the outcome: say so before the solve.
  if (!standard_output_ok()) return 1;

  std::vector<int> alignment;
  const time_t start = time(nullptr);
  if (fast) {
    fast_solve(alignment, matrix, &std::cout);
  } else {
    Munkres munkres(&std::cout);
    munkres.solve(alignment, matrix);
  }
  const time_t end = time(nullptr);
  print_time(difftime(end, start));
  if (!standard_output_ok()) return 1;
  // Cannot happen for costs within LARGEST_COST; a reduced matrix with an
  // inf or NaN would prove nothing, and vornish could not read it back.
  if (!all_finite(matrix)) {
    return fail(ori_paired_cost_matrix_file +
                " gives reduced costs that are not finite; nothing was written");
  }

  write_alignment_vector(alignment_out, alignment);
  write_paired_cost_matrix(matrix_out, matrix);
  if (!alignment_out.finish()) return report_write_error(one_opt_align_file);
  if (!matrix_out.finish()) return report_write_error(mod_paired_cost_matrix_file);
  if (!alignment_out.commit()) return report_write_error(one_opt_align_file);
  if (!matrix_out.commit()) return report_write_error(mod_paired_cost_matrix_file);
  return 0;
}

namespace {

std::string rank_path(const std::string& one_opt_align_file, std::size_t rank) {
  return rank == 1 ? one_opt_align_file : one_opt_align_file + "." + std::to_string(rank);
}

std::string best_table(const std::vector<RankedAssignment>& best) {
  std::string table = "rank cost gap\n";
  for (std::size_t r = 0; r < best.size(); r++) {
    table += std::to_string(r + 1) + " " + best[r].exact_cost + " " + best[r].exact_gap + "\n";
  }
  return table;
}

// Ranks 2 and up, each put in place whole as soon as written: "" or the
// path that failed.
std::string write_ranks(const std::string& one_opt_align_file,
                        const std::vector<RankedAssignment>& best) {
  for (std::size_t r = 1; r < best.size(); r++) {
    const std::string path = rank_path(one_opt_align_file, r + 1);
    OutputFile out(path);
    if (!out.open()) return path;
    write_alignment_vector(out, best[r].alignment);
    if (!out.commit()) return path;
  }
  return "";
}

}  // namespace

int talquin_best(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
                 std::string ori_paired_cost_matrix_file, std::size_t best_count) {
  Matrix<double> matrix;
  const std::string unreadable = read_costs(matrix, ori_paired_cost_matrix_file);
  if (!unreadable.empty()) return fail(unreadable);
  std::cerr << "Inputs are valid" << std::endl;
  const std::string table_file = one_opt_align_file + ".costs";
  for (std::size_t r = 1; r <= best_count + 1; r++) {
    const std::string other = r <= best_count ? rank_path(one_opt_align_file, r) : table_file;
    if (outputs_collide(other, mod_paired_cost_matrix_file)) {
      return fail(other + " and " + mod_paired_cost_matrix_file +
                  " name the same file: the alignments and the modified matrix need one each");
    }
  }
  // The three main outputs are created before the search, so that a path
  // that cannot be written fails at once, and put in place last.
  OutputFile alignment_out(one_opt_align_file);
  OutputFile matrix_out(mod_paired_cost_matrix_file);
  OutputFile table_out(table_file);
  if (!alignment_out.open()) return report_write_error(one_opt_align_file);
  if (!matrix_out.open()) return report_write_error(mod_paired_cost_matrix_file);
  if (!table_out.open()) return report_write_error(table_file);
  if (!standard_output_ok()) return 1;

  const time_t start = time(nullptr);
  std::vector<RankedAssignment> best;
  try {
    best = best_assignments(matrix, best_count);
  } catch (const std::invalid_argument&) {
    return fail(ori_paired_cost_matrix_file +
                " holds costs whose exact values span too wide a range for --best");
  }
  // The rank-1 file is what talquin --fast writes: the reduced costs of an
  // optimal dual certify every least-cost alignment, the first one too.
  std::optional<ExactAssignment> exact = ExactAssignment::scale(matrix);
  exact->solve();
  exact->reduced_costs_into(matrix);
  const time_t end = time(nullptr);
  std::cout << "Assignments found = " << best.size() << std::endl;
  print_time(difftime(end, start));
  if (!standard_output_ok()) return 1;

  write_alignment_vector(alignment_out, best.front().alignment);
  write_paired_cost_matrix(matrix_out, matrix);
  table_out.write(best_table(best));
  const std::string failed = write_ranks(one_opt_align_file, best);
  if (!failed.empty()) return report_write_error(failed);
  if (!alignment_out.finish()) return report_write_error(one_opt_align_file);
  if (!matrix_out.finish()) return report_write_error(mod_paired_cost_matrix_file);
  if (!table_out.finish()) return report_write_error(table_file);
  if (!alignment_out.commit()) return report_write_error(one_opt_align_file);
  if (!matrix_out.commit()) return report_write_error(mod_paired_cost_matrix_file);
  if (!table_out.commit()) return report_write_error(table_file);
  return 0;
}

int vornish(std::string opt_pairs_file, std::string one_opt_align_file,
            std::string mod_paired_cost_matrix_file, std::string ori_paired_cost_matrix_file,
            long long start_row, long long end_row) {
  const EnumerationFiles files{one_opt_align_file, mod_paired_cost_matrix_file,
                               ori_paired_cost_matrix_file};
  // Two regular files are read at once, on two cores; what is reported is
  // the same as reading them in turn (the original's failure first). Any
  // other kind of file, a pipe say, is opened only once the original has
  // been read, as the reading order promises.
  Matrix<double> original;
  Matrix<double> modified;
  ReadStatus modified_status = ReadStatus::OK;
  std::thread modified_reader;
  const bool both_regular = regular_file(ori_paired_cost_matrix_file) &&
                            regular_file(mod_paired_cost_matrix_file) && usable_cores() > 1;
  if (both_regular) {
    modified_reader = std::thread([&] {
      modified_status = read_paired_cost_matrix_on_one_core(modified, mod_paired_cost_matrix_file);
    });
  }
  const std::string unreadable = read_costs(original, ori_paired_cost_matrix_file, !both_regular);
  if (both_regular) {
    modified_reader.join();
  } else if (unreadable.empty()) {
    modified_status = read_paired_cost_matrix(modified, mod_paired_cost_matrix_file);
  }
  if (!unreadable.empty()) return fail(unreadable);
  if (modified_status != ReadStatus::OK) {
    return fail(matrix_read_message(modified_status, mod_paired_cost_matrix_file));
  }
  const std::string different = matrices_misfit(original, modified, files);
  if (!different.empty()) return fail(different);
  std::vector<int> alignment;
  const ReadStatus alignment_status = read_alignment_vector(alignment, one_opt_align_file);
  if (alignment_status != ReadStatus::OK) {
    return fail(alignment_read_message(alignment_status, one_opt_align_file));
  }
  double tolerance = 0.0;
  const std::string misfit = enumeration_inputs_misfit(original, modified, alignment, start_row,
                                                       end_row, files, tolerance);
  if (!misfit.empty()) return fail(misfit);
  // Both rows fit an int now: the checks refused every other value.
  const int first = static_cast<int>(start_row);
  const int last = static_cast<int>(end_row);

  // The sets come from an exact solve of the original costs whenever they
  // scale to integers; the modified matrix, whose 11 decimals may hide
  // differences, then only served the checks and is released. The rare
  // costs that no integer scale holds are enumerated by repairs from the
  // modified matrix (Munkres::vornish).
  const double slack = 2.0 * original.m_rows * tolerance;
  // The modified matrix's rows go back to the system before the scaled copy
  // is made, so that the two are never held at once; the rare costs that
  // need the repairs read it again.
  modified = Matrix<double>();
  malloc_trim(0);
  std::optional<ExactAssignment> exact = ExactAssignment::scale(original);
  if (!exact) {
    const ReadStatus again = read_paired_cost_matrix(modified, mod_paired_cost_matrix_file);
    if (again != ReadStatus::OK || matrices_misfit(original, modified, files) != "") {
      return fail(matrix_read_message(ReadStatus::ERROR_READING, mod_paired_cost_matrix_file));
    }
  }
  const time_t start = time(nullptr);
  if (exact) {
    exact->solve();
    if (exact->excess_cost(alignment) > slack) return fail(not_optimal_message(files));
  }
  std::cerr << "Inputs are valid" << std::endl;

  // Created before the enumeration, which may run for hours: a path that
  // cannot be written fails now.
  OutputFile out(opt_pairs_file);
  if (!out.open()) return report_write_error(opt_pairs_file);
  if (!standard_output_ok()) return 1;

  std::vector<std::set<int>> opt_pairs;
  if (exact) {
    opt_pairs = exact->pairs(first, last, std::cout);
  } else {
    Munkres munkres;
    munkres.vornish(opt_pairs, alignment, modified, original, first, last, std::cout);
  }
  const time_t end = time(nullptr);
  print_time(difftime(end, start));
  if (!standard_output_ok()) return 1;

  write_opt_pairs(out, opt_pairs, first, last);
  if (!out.commit()) return report_write_error(opt_pairs_file);
  return 0;
}

}  // namespace coopt
