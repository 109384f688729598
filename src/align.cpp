#include "align.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <ctime>
#include <iostream>
#include <new>
#include <utility>

#include "fixed_format.h"
#include "munkres.h"

namespace {

using Read = NumberScanner::Read;

// Values that a pipe may announce are read into growing storage, so that a
// header can never make us allocate more than the input really holds.
constexpr std::int64_t kUnknownSizeReserve = 1 << 16;

bool too_many_for_input(std::int64_t count, const NumberScanner& in) {
  // A number takes at least one character, and every later one at least
  // two: it is set off by white space, or starts with a sign or a point
  // (a digit would have continued the number before it).
  const std::int64_t bound = in.bytes_left_bound();
  return bound >= 0 && count > 0 && 2 * count - 1 > bound;
}

// A matrix of count doubles that could not be held in this machine's memory
// is refused by the reader at once, rather than ending the process half-way
// through (or waking the kernel's out-of-memory killer) while the input
// streams in.
bool too_large_for_memory(std::int64_t count) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return false;
  const double memory = static_cast<double>(pages) * static_cast<double>(page_size);
  return static_cast<double>(count) * sizeof(double) > memory;
}

// Runs reader on the file at path; ERROR_READING when it cannot be opened.
template <class Reader>
ReadStatus with_file(const std::string& path, Reader reader) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadStatus::ERROR_READING;
  NumberScanner in(fd);
  ReadStatus status = reader(in);
  if (status == ReadStatus::OK && in.io_error()) status = ReadStatus::ERROR_READING;
  ::close(fd);
  return status;
}

void append_int(std::string& text, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

}  // namespace

ReadStatus parse_paired_cost_matrix(NumberScanner& in, Matrix<double>& matrix) {
  int rows = 0;
  int columns = 0;
  // The row count must be followed by more input; the column count is only
  // judged after the row count has been.
  if (in.read_int(rows) != Read::ok) return ReadStatus::ERROR_READING;
  const Read columns_read = in.read_int(columns);
  if (rows <= 0) return ReadStatus::NOT_POSITIVE;
  if (columns_read == Read::failed) return ReadStatus::ERROR_READING;
  if (rows > columns) return ReadStatus::MORE_ROWS_THAN_COLUMNS;
  if (columns_read == Read::ok_at_end) return ReadStatus::ERROR_READING;

  const std::int64_t count = static_cast<std::int64_t>(rows) * columns;
  if (too_many_for_input(count, in)) return ReadStatus::ERROR_READING;
  if (too_large_for_memory(count)) return ReadStatus::ERROR_READING;

  Read last = Read::ok;
  if (in.bytes_left_bound() >= 0) {
    matrix.resize(rows, columns);
    for (int i = 0; i < rows; i++) {
      double* row = matrix.m_matrix[i];
      for (int j = 0; j < columns; j++) {
        if (last != Read::ok) return ReadStatus::ERROR_READING;
        last = in.read_double(row[j]);
      }
    }
  } else {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(std::min(count, kUnknownSizeReserve)));
    for (std::int64_t k = 0; k < count; k++) {
      if (last != Read::ok) return ReadStatus::ERROR_READING;
      double value = 0.0;
      last = in.read_double(value);
      values.push_back(value);
    }
    if (last == Read::failed) return ReadStatus::ERROR_READING;
    matrix.resize(rows, columns);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) matrix.m_matrix[i][j] = values[static_cast<std::size_t>(i) * columns + j];
  }
  if (last == Read::failed) return ReadStatus::ERROR_READING;
  return ReadStatus::OK;
}

ReadStatus parse_alignment_vector(NumberScanner& in, std::vector<int>& alignment) {
  int count = 0;
  Read last = in.read_int(count);
  if (last == Read::failed) return ReadStatus::ERROR_READING;
  if (count <= 0) return ReadStatus::NOT_POSITIVE;
  if (too_many_for_input(count, in)) return ReadStatus::ERROR_READING;
  std::vector<int> values;
  values.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, kUnknownSizeReserve)));
  for (int i = 0; i < count; i++) {
    if (last != Read::ok) return ReadStatus::ERROR_READING;
    int value = 0;
    last = in.read_int(value);
    values.push_back(value);
  }
  if (last == Read::failed) return ReadStatus::ERROR_READING;
  alignment = std::move(values);
  return ReadStatus::OK;
}

bool costs_within_range(const Matrix<double>& matrix) {
  for (int i = 0; i < matrix.m_rows; i++) {
    const double* row = matrix.m_matrix[i];
    for (int j = 0; j < matrix.m_columns; j++)
      if (!(std::fabs(row[j]) <= kLargestCost)) return false;
  }
  return true;
}

std::string cost_range_message(const std::string& path) {
  return path + " holds a cost beyond +-1e300, too large to solve safely";
}

bool prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  const int flags[3] = {O_RDONLY, O_WRONLY, O_WRONLY};
  bool output_open = true;
  for (int fd = 0; fd < 3; fd++) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) output_open = false;
    // Fill the number so that a file opened later cannot take it; open
    // returns the lowest free number, which is this one.
    const int filler = ::open("/dev/null", flags[fd]);
    if (filler >= 0 && filler != fd) ::close(filler);
  }
  if (!output_open) {
    std::cout.setstate(std::ios::badbit);
    std::cerr << "Error writing standard output" << std::endl;
  }
  return output_open;
}

int run_program(int (*program)(int, char**), int argc, char** argv) {
  if (!prepare_standard_streams()) return 1;
  try {
    return program(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "Out of memory" << std::endl;
    return 1;
  }
}

bool standard_output_ok() {
  std::cout.flush();
  if (std::cout.good()) return true;
  std::cerr << "Error writing standard output" << std::endl;
  return false;
}

std::string matrix_read_message(ReadStatus status, const std::string& path) {
  switch (status) {
    case ReadStatus::NOT_POSITIVE:
      return path + " must have positive number of rows and columns";
    case ReadStatus::MORE_ROWS_THAN_COLUMNS:
      return path + " has more rows than columns";
    default:
      return "Error reading " + path;
  }
}

std::string alignment_read_message(ReadStatus status, const std::string& path) {
  if (status == ReadStatus::NOT_POSITIVE) return path + " must have positive number of rows";
  return "Error reading " + path;
}

bool read_paired_cost_matrix(Matrix<double>& matrix, std::string path) {
  const ReadStatus status =
      with_file(path, [&matrix](NumberScanner& in) { return parse_paired_cost_matrix(in, matrix); });
  if (status == ReadStatus::OK) return true;
  std::cerr << matrix_read_message(status, path) << std::endl;
  return false;
}

bool read_alignment_vector(std::vector<int>& alignment, std::string path) {
  const ReadStatus status = with_file(
      path, [&alignment](NumberScanner& in) { return parse_alignment_vector(in, alignment); });
  if (status == ReadStatus::OK) return true;
  std::cerr << alignment_read_message(status, path) << std::endl;
  return false;
}

void write_paired_cost_matrix(OutputFile& out, Matrix<double>& matrix) {
  std::string header;
  append_int(header, matrix.m_rows);
  header.push_back(' ');
  append_int(header, matrix.m_columns);
  header.push_back('\n');
  out.write(header);
  // Fixed notation, 11 decimals, as a stream set to fixed with precision 11
  // prints them; a value takes at most 321 characters and its blank.
  std::vector<char> line(static_cast<std::size_t>(matrix.m_columns) * 330 + 1);
  for (int i = 0; i < matrix.m_rows; i++) {
    const double* row = matrix.m_matrix[i];
    char* end = line.data();
    for (int j = 0; j < matrix.m_columns; j++) {
      end = format_fixed11(end, row[j]);
      *end++ = ' ';
    }
    *end++ = '\n';
    out.write(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
  }
}

void write_alignment_vector(OutputFile& out, std::vector<int>& alignment) {
  std::string text;
  append_int(text, static_cast<int>(alignment.size()));
  text.push_back('\n');
  for (int column : alignment) {
    append_int(text, column);
    text.push_back('\n');
  }
  text.push_back('\n');
  out.write(text);
}

void write_opt_pairs(OutputFile& out, std::vector<std::set<int>>& opt_pairs, int start_row,
                     int end_row) {
  std::string text;
  append_int(text, start_row);
  text.push_back(' ');
  append_int(text, end_row);
  text.push_back('\n');
  for (const auto& columns : opt_pairs) {
    for (int column : columns) {
      append_int(text, column);
      text.push_back(' ');
    }
    text.push_back('\n');
  }
  out.write(text);
}

bool write_paired_cost_matrix(std::string path, Matrix<double>& matrix) {
  OutputFile out(path);
  if (!out.open()) return false;
  write_paired_cost_matrix(out, matrix);
  return out.commit();
}

bool write_alignment_vector(std::string path, std::vector<int>& alignment) {
  OutputFile out(path);
  if (!out.open()) return false;
  write_alignment_vector(out, alignment);
  return out.commit();
}

bool write_opt_pairs(std::string path, std::vector<std::set<int>>& opt_pairs, int start_row,
                     int end_row) {
  OutputFile out(path);
  if (!out.open()) return false;
  write_opt_pairs(out, opt_pairs, start_row, end_row);
  return out.commit();
}

namespace {

bool all_finite(const Matrix<double>& matrix) {
  for (int i = 0; i < matrix.m_rows; i++)
    for (int j = 0; j < matrix.m_columns; j++)
      if (!std::isfinite(matrix.m_matrix[i][j])) return false;
  return true;
}

int report_write_error(const std::string& path) {
  std::cerr << "Error writing " << path << std::endl;
  return 1;
}

void print_time(double seconds) {
  std::cout << std::endl;
  std::cout << "Time = " << seconds << " seconds." << std::endl;
}

// The checks that the enumeration needs and the files themselves cannot
// show. Each failure is one line on standard error; true when all pass.
bool inputs_fit_together(const std::vector<int>& alignment, Matrix<double>& modified,
                         const std::string& one_opt_align_file,
                         const std::string& mod_paired_cost_matrix_file,
                         const std::string& ori_paired_cost_matrix_file, int start_row,
                         int end_row) {
  const int rows = modified.m_rows;
  const int columns = modified.m_columns;
  std::vector<bool> used(static_cast<std::size_t>(columns), false);
  for (int column : alignment) {
    if (column < 0 || column >= columns || used[column]) {
      std::cerr << one_opt_align_file << " must hold distinct columns within 0 and "
                << columns - 1 << std::endl;
      return false;
    }
    used[column] = true;
  }
  for (int i = 0; i < rows; i++) {
    bool fits = modified.m_matrix[i][alignment[i]] == 0.0;
    for (int j = 0; j < columns && fits; j++) fits = modified.m_matrix[i][j] >= 0.0;
    if (!fits) {
      std::cerr << mod_paired_cost_matrix_file << " cannot belong to " << one_opt_align_file
                << ": it has a negative entry or a non-zero aligned cell" << std::endl;
      return false;
    }
  }
  if (end_row >= start_row && (start_row < 0 || end_row > rows - 1)) {
    std::cerr << start_row << " and " << end_row << " do not lie within the rows 0 to "
              << rows - 1 << " of " << ori_paired_cost_matrix_file << std::endl;
    return false;
  }
  return true;
}

}  // namespace

int talquin(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
            std::string ori_paired_cost_matrix_file) {
  Matrix<double> matrix;
  if (!read_paired_cost_matrix(matrix, ori_paired_cost_matrix_file)) return 1;
  if (!costs_within_range(matrix)) {
    std::cerr << cost_range_message(ori_paired_cost_matrix_file) << std::endl;
    return 1;
  }
  std::cerr << "Inputs are valid" << std::endl;

  // Both outputs are created before the solve, so that a path that cannot
  // be written fails at once; they are moved into place only when both are
  // complete, the alignment first, as it is written first.
  OutputFile alignment_out(one_opt_align_file);
  OutputFile matrix_out(mod_paired_cost_matrix_file);
  if (!alignment_out.open()) return report_write_error(one_opt_align_file);
  if (!matrix_out.open()) return report_write_error(mod_paired_cost_matrix_file);
  // Nobody would see the progress or the outcome: say so before the solve.
  if (!standard_output_ok()) return 1;

  Munkres munkres(&std::cout);
  std::vector<int> alignment;
  const time_t start = time(nullptr);
  munkres.solve(alignment, matrix);
  const time_t end = time(nullptr);
  print_time(difftime(end, start));
  if (!standard_output_ok()) return 1;
  // Cannot happen for costs within kLargestCost; a reduced matrix with an
  // inf or NaN would prove nothing, and vornish could not read it back.
  if (!all_finite(matrix)) {
    std::cerr << ori_paired_cost_matrix_file
              << " gives reduced costs that are not finite; nothing was written" << std::endl;
    return 1;
  }

  write_alignment_vector(alignment_out, alignment);
  write_paired_cost_matrix(matrix_out, matrix);
  if (!alignment_out.finish()) return report_write_error(one_opt_align_file);
  if (!matrix_out.finish()) return report_write_error(mod_paired_cost_matrix_file);
  if (!alignment_out.commit()) return report_write_error(one_opt_align_file);
  if (!matrix_out.commit()) return report_write_error(mod_paired_cost_matrix_file);
  return 0;
}

int vornish(std::string opt_pairs_file, std::string one_opt_align_file,
            std::string mod_paired_cost_matrix_file, std::string ori_paired_cost_matrix_file,
            int start_row, int end_row) {
  Matrix<double> original;
  if (!read_paired_cost_matrix(original, ori_paired_cost_matrix_file)) return 1;
  if (!costs_within_range(original)) {
    std::cerr << cost_range_message(ori_paired_cost_matrix_file) << std::endl;
    return 1;
  }
  Matrix<double> modified;
  if (!read_paired_cost_matrix(modified, mod_paired_cost_matrix_file)) return 1;
  if (original.m_rows != modified.m_rows || original.m_columns != modified.m_columns) {
    std::cerr << ori_paired_cost_matrix_file << " and " << mod_paired_cost_matrix_file
              << " do not have the same dimensions" << std::endl;
    return 1;
  }
  std::vector<int> alignment;
  if (!read_alignment_vector(alignment, one_opt_align_file)) return 1;
  if (static_cast<int>(alignment.size()) != original.m_rows) {
    std::cerr << one_opt_align_file << " and the paired cost matrices "
              << "do not have the same number of rows" << std::endl;
    return 1;
  }
  if (!inputs_fit_together(alignment, modified, one_opt_align_file, mod_paired_cost_matrix_file,
                           ori_paired_cost_matrix_file, start_row, end_row))
    return 1;
  std::cerr << "Inputs are valid" << std::endl;

  // Created before the enumeration, which may run for hours: a path that
  // cannot be written fails now.
  OutputFile out(opt_pairs_file);
  if (!out.open()) return report_write_error(opt_pairs_file);
  if (!standard_output_ok()) return 1;

  Munkres munkres;
  std::vector<std::set<int>> opt_pairs;
  const time_t start = time(nullptr);
  munkres.vornish(opt_pairs, alignment, modified, original, start_row, end_row, std::cout);
  const time_t end = time(nullptr);
  print_time(difftime(end, start));
  if (!standard_output_ok()) return 1;

  write_opt_pairs(out, opt_pairs, start_row, end_row);
  if (!out.commit()) return report_write_error(opt_pairs_file);
  return 0;
}
