// The drivers of talquin and vornish: the program edge, where statuses
// become messages on standard error and exit statuses.
#include <malloc.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "drivers.h"
#include "formats.h"
#include "cores.h"
#include "exact_assignment.h"
#include "exact_text.h"
#include "fast_solve.h"
#include "file_costs.h"
#include "message_text.h"
#include "munkres.h"
#include "process.h"
#include "progress_line.h"
#include "solution_check.h"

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

int report_write_error(const std::string& path) { return fail("Error writing " + message_text(path)); }

void print_time(double seconds) {
  std::cout << std::endl;
  std::cout << "Time = " << seconds << " seconds." << std::endl;
}

// Reads a cost matrix and checks its range; "" or the message to print.
// binary_cells receives the cells that stand for their binary value
// (decimal_rule.h), for the exact engine; nullptr where only doubles count.
std::string read_costs(Matrix<double>& matrix, const std::string& path, BinaryCells* binary_cells,
                       bool on_every_core = true) {
  const ReadStatus status = on_every_core ? read_paired_cost_matrix(matrix, path, binary_cells)
                                          : read_paired_cost_matrix_on_one_core(matrix, path, binary_cells);
  if (status != ReadStatus::OK) return matrix_read_message(status, path);
  // The reader has settled the shape; what is left is the values' range.
  const CostsCheck check = check_costs(matrix);
  if (check.status != CostsStatus::fits) return costs_message(check, path, false);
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
  const std::string unreadable = read_costs(matrix, ori_paired_cost_matrix_file, nullptr);
  if (!unreadable.empty()) return fail(unreadable);
  std::cerr << "Inputs are valid" << std::endl;
  if (outputs_collide(one_opt_align_file, mod_paired_cost_matrix_file)) {
    return fail(message_text(one_opt_align_file) + " and " + message_text(mod_paired_cost_matrix_file) +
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
    return fail(message_text(ori_paired_cost_matrix_file) +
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

// A cost or gap as the table of the k best writes it, from its exact
// decimal: the shortest text that reads back as the double nearest the
// exact value (strtod rounds correctly), as the regrets file writes its
// values (exact_text.h).
std::string best_table_value(const std::string& exact_decimal) {
  return shortest_text(std::strtod(exact_decimal.c_str(), nullptr));
}

// Whether path leads (through links) to something that exists and is
// neither a regular file nor a directory: a device, pipe or socket, which
// is written in place and has no business holding files beside it.
bool leads_to_device(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The outputs of talquin --best, checked against each other before the
// search: "" or the message to print.
std::string best_outputs_misfit(const std::string& alignment_file, const std::string& matrix_file,
                                const std::string& table_file) {
  if (leads_to_device(alignment_file)) {
    return message_text(alignment_file) + " is not a regular file: the table of the best " +
           "assignments, " + message_text(table_file) + ", would be made beside it";
  }
  for (const std::string* other : {&alignment_file, &table_file}) {
    if (outputs_collide(*other, matrix_file)) {
      return message_text(*other) + " and " + message_text(matrix_file) +
             " name the same file: the alignments and the modified matrix need one each";
    }
  }
  if (outputs_collide(alignment_file, table_file)) {
    return message_text(alignment_file) + " and " + message_text(table_file) +
           " name the same file: the alignment and the table need one each";
  }
  return "";
}

}  // namespace

int talquin_best(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
                 std::string ori_paired_cost_matrix_file, std::size_t best_count) {
  Matrix<double> matrix;
  BinaryCells binary_cells;
  const std::string unreadable = read_costs(matrix, ori_paired_cost_matrix_file, &binary_cells);
  if (!unreadable.empty()) return fail(unreadable);
  std::cerr << "Inputs are valid" << std::endl;
  const std::string table_file = best_table_path(one_opt_align_file);
  const std::string misfit =
      best_outputs_misfit(one_opt_align_file, mod_paired_cost_matrix_file, table_file);
  if (!misfit.empty()) return fail(misfit);
  // The three outputs are created before the search, so that a path that
  // cannot be written fails at once, and put in place only when all three
  // are complete: a failure leaves the earlier run's files as they were.
  OutputFile alignment_out(one_opt_align_file);
  OutputFile matrix_out(mod_paired_cost_matrix_file);
  OutputFile table_out(table_file);
  if (!alignment_out.open()) return report_write_error(one_opt_align_file);
  if (!matrix_out.open()) return report_write_error(mod_paired_cost_matrix_file);
  if (!table_out.open()) return report_write_error(table_file);
  if (!standard_output_ok()) return 1;

  const time_t start = time(nullptr);
  // Every finite cost has an exact scale: the costs read pass the search.
  const std::vector<RankedAssignment> best = best_assignments(matrix, binary_cells, best_count);
  // The rank-1 file is what talquin --fast writes: the reduced costs of an
  // optimal dual certify every least-cost alignment, the first one too.
  std::optional<ExactAssignment> exact = ExactAssignment::scale(matrix, Width::int3072, binary_cells);
  exact->solve();
  exact->reduced_costs_into(matrix);
  const time_t end = time(nullptr);
  std::cout << "Assignments found = " << best.size() << std::endl;
  print_time(difftime(end, start));
  if (!standard_output_ok()) return 1;

  write_alignment_vector(alignment_out, best.front().alignment);
  write_paired_cost_matrix(matrix_out, matrix);
  write_best_table_header(table_out, matrix.m_rows);
  for (std::size_t r = 0; r < best.size(); r++) {
    write_best_table_line(table_out, r + 1, best_table_value(best[r].exact_cost),
                          best_table_value(best[r].exact_gap), best[r].alignment);
  }
  if (!alignment_out.finish()) return report_write_error(one_opt_align_file);
  if (!matrix_out.finish()) return report_write_error(mod_paired_cost_matrix_file);
  if (!table_out.finish()) return report_write_error(table_file);
  if (!alignment_out.commit()) return report_write_error(one_opt_align_file);
  if (!matrix_out.commit()) return report_write_error(mod_paired_cost_matrix_file);
  if (!table_out.commit()) return report_write_error(table_file);
  return 0;
}

namespace {

// vornish's three inputs, read and checked against each other; "" or the
// message to print.
struct EnumerationInputs {
  Matrix<double> original;
  BinaryCells binary_cells;  // the original's cells of binary value (decimal_rule.h)
  Matrix<double> modified;
  std::vector<int> alignment;
  // u and v fitted to the modified matrix as it streamed in (empty when it
  // was read whole): talquin's duals, which may prove the alignment
  // optimal without a solve.
  DualGuess duals;
};

// Reads both matrices; two regular files at once, on two cores, with what
// is reported the same as reading them in turn (the original's failure
// first). Any other kind of file, a pipe say, is opened only once the
// original has been read, as the reading order promises.
std::string read_matrices(EnumerationInputs& in, const InputNames& files) {
  ReadStatus modified_status = ReadStatus::OK;
  std::thread modified_reader;
  const bool both_regular = regular_file(files.original) && regular_file(files.modified) &&
                            usable_cores() > 1;
  if (both_regular) {
    modified_reader = std::thread([&] {
      modified_status = read_paired_cost_matrix_on_one_core(in.modified, files.modified);
    });
  }
  const std::string unreadable = read_costs(in.original, files.original, &in.binary_cells, !both_regular);
  if (both_regular) {
    modified_reader.join();
  } else if (unreadable.empty()) {
    modified_status = read_paired_cost_matrix(in.modified, files.modified);
  }
  if (!unreadable.empty()) return unreadable;
  if (modified_status != ReadStatus::OK) return matrix_read_message(modified_status, files.modified);
  return "";
}

// The same checks, with the modified matrix checked as it streams in, row
// by row, never held: for three regular files, whose reading order nobody
// can observe. Failures are told in the order of reading it whole.
std::string read_streamed_inputs(EnumerationInputs& in, const InputNames& files, long long start_row,
                                 long long end_row) {
  const std::string unreadable = read_costs(in.original, files.original, &in.binary_cells);
  if (!unreadable.empty()) return unreadable;
  const int rows = in.original.m_rows;
  const int columns = in.original.m_columns;
  const ReadStatus alignment_status = read_alignment_vector(in.alignment, files.alignment);
  const SolutionStatus alignment_fit = alignment_status == ReadStatus::OK
                                           ? check_alignment(rows, columns, in.alignment)
                                           : SolutionStatus::fits;
  std::optional<ReducedCostsCheck> reduced;
  bool same_dimensions = false;
  const ReadStatus modified_status = stream_paired_cost_matrix(
      files.modified,
      [&](int modified_rows, int modified_columns) {
        same_dimensions = modified_rows == rows && modified_columns == columns;
        if (same_dimensions && alignment_status == ReadStatus::OK && alignment_fit == SolutionStatus::fits) {
          reduced.emplace(in.original, in.alignment);
        }
      },
      [&](int row, const double* values) {
        if (reduced) reduced->add_row(row, values);
      });
  if (modified_status != ReadStatus::OK) return matrix_read_message(modified_status, files.modified);
  if (!same_dimensions) return solution_message(SolutionStatus::different_dimensions, rows, columns, files);
  if (alignment_status != ReadStatus::OK) return alignment_read_message(alignment_status, files.alignment);
  if (alignment_fit != SolutionStatus::fits) return solution_message(alignment_fit, rows, columns, files);
  const SolutionStatus status = check_reduced_and_range(reduced->result(), rows, start_row, end_row);
  if (status != SolutionStatus::fits) return solution_message(status, rows, columns, files);
  in.duals = reduced->take_duals();
  return "";
}

std::string read_enumeration_inputs(EnumerationInputs& in, const InputNames& files,
                                    long long start_row, long long end_row) {
  if (regular_file(files.original) && regular_file(files.modified) && regular_file(files.alignment)) {
    return read_streamed_inputs(in, files, start_row, end_row);
  }
  const std::string unreadable = read_matrices(in, files);
  if (!unreadable.empty()) return unreadable;
  const int rows = in.original.m_rows;
  const int columns = in.original.m_columns;
  if (in.modified.m_rows != rows || in.modified.m_columns != columns) {
    return solution_message(SolutionStatus::different_dimensions, rows, columns, files);
  }
  const ReadStatus alignment_status = read_alignment_vector(in.alignment, files.alignment);
  if (alignment_status != ReadStatus::OK) return alignment_read_message(alignment_status, files.alignment);
  const SolutionStatus status =
      check_solution_shape(in.original, in.alignment, in.modified, start_row, end_row);
  if (status != SolutionStatus::fits) return solution_message(status, rows, columns, files);
  return "";
}

// vornish's outputs for rows first..last of the exact solve, after its
// "Inputs are valid": the pairs file and, with --regrets, the regrets file,
// each row written as soon as it is known; both appear whole at the end or
// not at all. start: when the work began, for the time line.
int write_enumeration(const ExactAssignment& exact, const std::string& opt_pairs_file, int first, int last,
                      const std::vector<int>& alignment, const EnumerationOptions& options, time_t start) {
  // Created before the enumeration, which may run for hours: a path that
  // cannot be written fails now.
  OutputFile out(opt_pairs_file);
  if (!out.open()) return report_write_error(opt_pairs_file);
  const std::string regrets_file = opt_pairs_file + ".regrets";
  OutputFile regrets_out(regrets_file);
  if (options.regrets && !regrets_out.open()) return report_write_error(regrets_file);
  if (!standard_output_ok()) return 1;

  // Each row goes to the files as soon as it is known, so that no more
  // than a row is held; they appear whole at the commits below. The
  // regrets file has the pairs file's layout: the range line, then per
  // row each regret (the shortest text of its exact value's nearest
  // double, rounded_decimal_text), followed by a blank.
  write_opt_pairs_header(out, first, last);
  if (options.regrets) write_opt_pairs_header(regrets_out, first, last);
  exact.visit_pairs_of_rows(first, last, alignment, options.within, options.regrets, std::cout,
                             [&](int, const std::vector<int>& columns, const std::vector<std::string>& texts) {
                               write_opt_pairs_row(out, columns);
                               if (options.regrets) write_text_row(regrets_out, texts);
                             });
  const time_t end = time(nullptr);
  print_time(difftime(end, start));
  if (!standard_output_ok()) return 1;

  if (!out.finish()) return report_write_error(opt_pairs_file);
  if (options.regrets && !regrets_out.finish()) return report_write_error(regrets_file);
  if (!out.commit()) return report_write_error(opt_pairs_file);
  if (options.regrets && !regrets_out.commit()) return report_write_error(regrets_file);
  return 0;
}

}  // namespace

int vornish(std::string opt_pairs_file, std::string one_opt_align_file,
            std::string mod_paired_cost_matrix_file, std::string ori_paired_cost_matrix_file,
            long long start_row, long long end_row, std::string rows_given,
            const EnumerationOptions& options) {
  if (rows_given.empty()) rows_given = std::to_string(start_row) + " and " + std::to_string(end_row);
  const InputNames files{one_opt_align_file, mod_paired_cost_matrix_file, ori_paired_cost_matrix_file,
                         rows_given};
  EnumerationInputs in;
  const std::string misfit = read_enumeration_inputs(in, files, start_row, end_row);
  if (!misfit.empty()) return fail(misfit);
  // Both rows fit an int now: the checks refused every other value.
  const int first = static_cast<int>(start_row);
  const int last = static_cast<int>(end_row);

  // The sets come from an exact solve of the original costs, which every
  // finite cost allows; the modified matrix, whose 11 decimals may hide
  // differences, only served the checks. Its rows go back to the system
  // before the scaled copy is made, and the original's as they are
  // scaled, so that the costs are held once.
  in.modified = Matrix<double>();
  malloc_trim(0);
  const time_t start = time(nullptr);
  std::optional<ExactAssignment> exact;
  // Only a regular file can be read again (a pipe is spent, a FIFO would
  // wait for a writer). A file that was read again once and then no more
  // is reported as unreadable.
  const int rows = in.original.m_rows;
  const int columns = in.original.m_columns;
  bool read_again = false;
  bool lost = false;
  const auto reread = [&](Matrix<double>& costs) {
    const bool read = regular_file(ori_paired_cost_matrix_file) &&
                      read_paired_cost_matrix(costs, ori_paired_cost_matrix_file) == ReadStatus::OK &&
                      costs.m_rows == rows && costs.m_columns == columns;
    lost |= read_again && !read;
    read_again |= read;
    return read;
  };
  // The plain pairs try talquin's duals first; a listing by regrets solves
  // for its own.
  const bool plain = !options.within && !options.regrets && !in.duals.u.empty();
  if (check_optimal_consuming(in.original, in.alignment, exact, reread, in.binary_cells,
                              plain ? &in.duals : nullptr) != SolutionStatus::fits) {
    if (lost) return fail(matrix_read_message(ReadStatus::ERROR_READING, ori_paired_cost_matrix_file));
    return fail(solution_message(SolutionStatus::not_optimal, rows, columns, files));
  }
  std::cerr << "Inputs are valid" << std::endl;

  return write_enumeration(*exact, opt_pairs_file, first, last, in.alignment, options, start);
}

}  // namespace coopt
