#include "formats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "cores.h"
#include "fixed_format.h"
#include "message_text.h"
#include "split_reading.h"

namespace coopt {

namespace {

using Read = NumberScanner::Read;

// Values that a pipe may announce are read into growing storage, so that a
// header can never make us allocate more than the input really holds.
constexpr std::int64_t UNKNOWN_SIZE_RESERVE = 1 << 16;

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
  ReadStatus status = reader(in, fd);
  if (status == ReadStatus::OK && in.io_error()) status = ReadStatus::ERROR_READING;
  ::close(fd);
  return status;
}

void append_int(std::string& text, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// The files hold numbers set off by white space: "2.5" is no row count, and
// "1..2" or "1-2" are no two numbers, although a stream would read them so.
Read read_whole_int(NumberScanner& in, int& value) {
  const Read read = in.read_int(value);
  return read == Read::ok && !in.at_separator() ? Read::failed : read;
}

Read read_whole_double(NumberScanner& in, double& value) {
  const Read read = in.read_double(value);
  return read == Read::ok && !in.at_separator() ? Read::failed : read;
}

}  // namespace

namespace {

// The header of a paired cost matrix and what it announces: OK when the
// values may follow.
ReadStatus read_matrix_header(NumberScanner& in, int& rows, int& columns) {
  // The row count must be followed by more input; the column count is only
  // judged after the row count has been.
  if (read_whole_int(in, rows) != Read::ok) return ReadStatus::ERROR_READING;
  const Read columns_read = read_whole_int(in, columns);
  if (rows <= 0) return ReadStatus::NOT_POSITIVE;
  if (columns_read == Read::failed) return ReadStatus::ERROR_READING;
  if (rows > columns) return ReadStatus::MORE_ROWS_THAN_COLUMNS;
  if (columns_read == Read::ok_at_end) return ReadStatus::ERROR_READING;

  const std::int64_t count = static_cast<std::int64_t>(rows) * columns;
  if (too_many_for_input(count, in)) return ReadStatus::ERROR_READING;
  if (too_large_for_memory(count)) return ReadStatus::ERROR_READING;
  return ReadStatus::OK;
}

// fd: the regular file that in scans, whose values may then be read on two
// cores (split_reading.h); -1 for any other input.
// binary_cells: where to mark the cells that stand for their binary value
// (decimal_rule.h), or nullptr.
ReadStatus parse_paired_cost_matrix(NumberScanner& in, Matrix<double>& matrix, int fd,
                                    BinaryCells* binary_cells) {
  int rows = 0;
  int columns = 0;
  const ReadStatus header = read_matrix_header(in, rows, columns);
  if (header != ReadStatus::OK) return header;
  const std::int64_t count = static_cast<std::int64_t>(rows) * columns;

  Read last = Read::ok;
  if (binary_cells != nullptr) in.mark_binary_values(binary_cells, 0);
  if (in.bytes_left_bound() >= 0) {
    matrix.resize(rows, columns);
    if (fd >= 0 && usable_cores() > 1) {
      const std::int64_t begin = in.offset();
      const std::optional<bool> read =
          read_values_split(fd, begin, begin + in.bytes_left_bound(), matrix, count, binary_cells);
      if (read) return *read ? ReadStatus::OK : ReadStatus::ERROR_READING;
    }
    for (int i = 0; i < rows; i++) {
      double* row = matrix.m_matrix[i];
      for (int j = 0; j < columns; j++) {
        if (last != Read::ok) return ReadStatus::ERROR_READING;
        last = read_whole_double(in, row[j]);
      }
    }
  } else {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(std::min(count, UNKNOWN_SIZE_RESERVE)));
    for (std::int64_t k = 0; k < count; k++) {
      if (last != Read::ok) return ReadStatus::ERROR_READING;
      double value = 0.0;
      last = read_whole_double(in, value);
      values.push_back(value);
    }
    if (last == Read::failed) return ReadStatus::ERROR_READING;
    matrix.resize(rows, columns);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) matrix.m_matrix[i][j] = values[static_cast<std::size_t>(i) * columns + j];
  }
  if (last == Read::failed) return ReadStatus::ERROR_READING;
  // More values than the header announced: the header is wrong.
  if (!in.only_space_left()) return ReadStatus::ERROR_READING;
  return ReadStatus::OK;
}

}  // namespace

ReadStatus parse_paired_cost_matrix(NumberScanner& in, Matrix<double>& matrix) {
  return parse_paired_cost_matrix(in, matrix, -1, nullptr);
}

ReadStatus parse_alignment_vector(NumberScanner& in, std::vector<int>& alignment) {
  int count = 0;
  Read last = read_whole_int(in, count);
  if (last == Read::failed) return ReadStatus::ERROR_READING;
  if (count <= 0) return ReadStatus::NOT_POSITIVE;
  if (too_many_for_input(count, in)) return ReadStatus::ERROR_READING;
  std::vector<int> values;
  values.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, UNKNOWN_SIZE_RESERVE)));
  for (int i = 0; i < count; i++) {
    if (last != Read::ok) return ReadStatus::ERROR_READING;
    int value = 0;
    last = read_whole_int(in, value);
    values.push_back(value);
  }
  if (last == Read::failed) return ReadStatus::ERROR_READING;
  if (!in.only_space_left()) return ReadStatus::ERROR_READING;
  alignment = std::move(values);
  return ReadStatus::OK;
}

namespace {

// The numbers of one line, each a whole int set off by white space; false
// when anything else is there.
bool read_line_ints(std::string_view line, std::vector<int>& values) {
  values.clear();
  NumberScanner in(line);
  while (!in.only_space_left()) {
    int value = 0;
    if (read_whole_int(in, value) == Read::failed) return false;
    values.push_back(value);
  }
  return true;
}

}  // namespace

ReadStatus parse_opt_pairs(std::string_view text, std::vector<std::set<int>>& opt_pairs,
                           int& start_row, int& end_row) {
  // Lines end at '\n'; the one after the last '\n' counts only when it is
  // not empty (a file need not end with a newline).
  std::size_t at = 0;
  auto next_line = [&text, &at](std::string_view& line) {
    if (at >= text.size()) return false;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view line;
  std::vector<int> values;
  if (!next_line(line) || !read_line_ints(line, values) || values.size() != 2) {
    return ReadStatus::ERROR_READING;
  }
  const int first = values[0];
  const int last = values[1];
  // Grown line by line: the header alone may announce far more rows than
  // the file holds.
  std::vector<std::set<int>> pairs;
  const std::int64_t rows = last >= first ? std::int64_t{last} - first + 1 : 0;
  for (std::int64_t k = 0; k < rows; k++) {
    if (!next_line(line) || !read_line_ints(line, values)) return ReadStatus::ERROR_READING;
    std::set<int> columns;
    for (std::size_t c = 0; c < values.size(); c++) {
      if (values[c] < 0 || (c > 0 && values[c] <= values[c - 1])) return ReadStatus::ERROR_READING;
      columns.insert(columns.end(), values[c]);
    }
    pairs.push_back(std::move(columns));
  }
  NumberScanner rest(text.substr(std::min(at, text.size())));
  if (!rest.only_space_left()) return ReadStatus::ERROR_READING;
  opt_pairs = std::move(pairs);
  start_row = first;
  end_row = last;
  return ReadStatus::OK;
}

namespace {

// What a pairs file may hold: digits, signs and white space.
bool pairs_text_byte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == ' ' || c == '\n' || c == '\t' ||
         c == '\r' || c == '\v' || c == '\f';
}

// Whether text, as far as it has been read, may still be the start of a
// pairs file: a byte no pairs file holds, a header line that is not two
// numbers, or a line with anything but white space past the rows the
// header announces, rules it out at once, so that an endless or foreign
// stream (/dev/zero, say) is refused without reading it all.
class PairsTextWatch {
 public:
  bool plausible(const std::string& text) {
    for (; checked_ < text.size(); checked_++) {
      const char c = text[checked_];
      if (!pairs_text_byte(c)) return false;
      if (c != '\n') {
        if (lines_ >= announced_lines_ && c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') {
          return false;
        }
        continue;
      }
      if (++lines_ == 1 && !read_header(std::string_view(text).substr(0, checked_))) return false;
    }
    return true;
  }

 private:
  bool read_header(std::string_view line) {
    std::vector<int> values;
    if (!read_line_ints(line, values) || values.size() != 2) return false;
    announced_lines_ = 1 + (values[1] >= values[0] ? std::int64_t{values[1]} - values[0] + 1 : 0);
    return true;
  }

  std::size_t checked_ = 0;
  std::int64_t lines_ = 0;
  std::int64_t announced_lines_ = INT64_MAX;  // until the header is read
};

}  // namespace

ReadStatus read_opt_pairs(std::vector<std::set<int>>& opt_pairs, int& start_row, int& end_row,
                          const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadStatus::ERROR_READING;
  std::string text;
  PairsTextWatch watch;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    if (!watch.plausible(text)) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return ReadStatus::ERROR_READING;
  return parse_opt_pairs(text, opt_pairs, start_row, end_row);
}

std::string matrix_read_message(ReadStatus status, const std::string& name) {
  const std::string path = message_text(name);
  switch (status) {
    case ReadStatus::NOT_POSITIVE:
      return path + " must have positive number of rows and columns";
    case ReadStatus::MORE_ROWS_THAN_COLUMNS:
      return path + " has more rows than columns";
    default:
      return "Error reading " + path;
  }
}

std::string alignment_read_message(ReadStatus status, const std::string& name) {
  const std::string path = message_text(name);
  if (status == ReadStatus::NOT_POSITIVE) return path + " must have positive number of rows";
  return "Error reading " + path;
}

ReadStatus read_paired_cost_matrix(Matrix<double>& matrix, const std::string& path) {
  return read_paired_cost_matrix(matrix, path, nullptr);
}

ReadStatus read_paired_cost_matrix(Matrix<double>& matrix, const std::string& path, BinaryCells* binary_cells) {
  if (binary_cells != nullptr) binary_cells->clear();
  return with_file(path, [&matrix, binary_cells](NumberScanner& in, int fd) {
    return parse_paired_cost_matrix(in, matrix, fd, binary_cells);
  });
}

ReadStatus read_paired_cost_matrix_on_one_core(Matrix<double>& matrix, const std::string& path,
                                               BinaryCells* binary_cells) {
  if (binary_cells != nullptr) binary_cells->clear();
  return with_file(path, [&matrix, binary_cells](NumberScanner& in, int) {
    return parse_paired_cost_matrix(in, matrix, -1, binary_cells);
  });
}

ReadStatus stream_paired_cost_matrix(const std::string& path, const MatrixShapeVisitor& shape,
                                     const MatrixRowVisitor& row, std::int64_t piece_bytes) {
  return with_file(path, [&](NumberScanner& in, int fd) {
    int rows = 0;
    int columns = 0;
    const ReadStatus header = read_matrix_header(in, rows, columns);
    if (header != ReadStatus::OK) return header;
    if (in.bytes_left_bound() < 0) return ReadStatus::ERROR_READING;  // not a regular file
    shape(rows, columns);
    // Values arrive in runs that ignore the rows: a row is gathered here
    // and handed on whole.
    std::vector<double> gathered(static_cast<std::size_t>(columns));
    std::size_t filled = 0;
    int next_row = 0;
    const auto take = [&](const double* values, std::size_t n) {
      while (n > 0) {
        const std::size_t part = std::min(n, gathered.size() - filled);
        std::copy(values, values + part, gathered.data() + filled);
        values += part;
        n -= part;
        filled += part;
        if (filled == gathered.size()) {
          row(next_row++, gathered.data());
          filled = 0;
        }
      }
    };
    const std::int64_t begin = in.offset();
    const bool read = read_values_in_pieces(fd, begin, begin + in.bytes_left_bound(),
                                            static_cast<std::int64_t>(rows) * columns, usable_cores() > 1, take,
                                            piece_bytes);
    return read ? ReadStatus::OK : ReadStatus::ERROR_READING;
  });
}

ReadStatus read_alignment_vector(std::vector<int>& alignment, const std::string& path) {
  return with_file(path, [&alignment](NumberScanner& in, int) {
    return parse_alignment_vector(in, alignment);
  });
}

namespace {

// Fixed notation, 11 decimals, as a stream set to fixed with precision 11
// prints them; a value takes at most 321 characters and its blank. The
// text goes out in pieces of a fixed size, whatever the width of a row:
// memory and time follow the cells.
constexpr std::size_t PIECE = 1 << 16;
constexpr std::size_t LONGEST_VALUE = 330;

// Rows [first, last) of the matrix as its file holds them, handed to
// put(std::string_view) in pieces of about PIECE bytes.
template <class Put>
void format_rows(const Matrix<double>& matrix, int first, int last, Put put) {
  std::vector<char> piece(PIECE + LONGEST_VALUE + 1);
  char* const begin = piece.data();
  char* end = begin;
  for (int i = first; i < last; i++) {
    const double* row = matrix.m_matrix[i];
    for (int j = 0; j < matrix.m_columns; j++) {
      end = format_fixed11(end, row[j]);
      *end++ = ' ';
      if (static_cast<std::size_t>(end - begin) >= PIECE) {
        put(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        end = begin;
      }
    }
    *end++ = '\n';
  }
  put(std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

// Below this many cells a second thread does not pay for itself.
constexpr std::int64_t SPLIT_CELLS = std::int64_t{1} << 20;
// The cells of a block of rows formatted at once on each core: a 256th of
// the matrix, from 16 Ki to 256 Ki cells, so that the texts held at once
// (two being formatted, two waiting to be written, their spares) stay a few
// hundredths of the matrix and the blocks' threads few.
std::int64_t block_cells(std::int64_t cells) {
  return std::clamp<std::int64_t>(cells / 256, std::int64_t{1} << 14, std::int64_t{1} << 18);
}

// The rows formatted on two cores, block by block: the calling thread
// takes one block while a second thread takes the next, and the two texts
// are written in order, so the bytes are those of one thread. False when no
// second thread could start (nothing was written).
bool format_rows_on_two_cores(OutputFile& out, const Matrix<double>& matrix) {
  const std::int64_t cells = static_cast<std::int64_t>(matrix.m_rows) * matrix.m_columns;
  const int rows_per_block = static_cast<int>(std::max<std::int64_t>(1, block_cells(cells) / matrix.m_columns));
  std::string texts[2];
  const auto append_to = [](std::string& text) { return [&text](std::string_view part) { text.append(part); }; };
  for (int first = 0; first < matrix.m_rows; first += 2 * rows_per_block) {
    const int middle = std::min(matrix.m_rows, first + rows_per_block);
    const int last = std::min(matrix.m_rows, middle + rows_per_block);
    texts[0].clear();
    texts[1].clear();
    std::thread second;
    try {
      second = std::thread([&] { format_rows(matrix, middle, last, append_to(texts[1])); });
    } catch (const std::exception&) {
      if (first == 0) return false;
      format_rows(matrix, middle, last, append_to(texts[1]));
    }
    format_rows(matrix, first, middle, append_to(texts[0]));
    if (second.joinable()) second.join();
    out.write_taking(texts[0]);
    out.write_taking(texts[1]);
  }
  return true;
}

}  // namespace

void write_paired_cost_matrix(OutputFile& out, const Matrix<double>& matrix) {
  std::string header;
  append_int(header, matrix.m_rows);
  header.push_back(' ');
  append_int(header, matrix.m_columns);
  header.push_back('\n');
  out.write(header);
  const std::int64_t cells = static_cast<std::int64_t>(matrix.m_rows) * matrix.m_columns;
  if (cells >= SPLIT_CELLS && usable_cores() > 1 && format_rows_on_two_cores(out, matrix)) return;
  format_rows(matrix, 0, matrix.m_rows, [&out](std::string_view part) { out.write(part); });
}

void write_alignment_vector(OutputFile& out, const std::vector<int>& alignment) {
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

namespace {

void append_range_line(std::string& text, int start_row, int end_row) {
  append_int(text, start_row);
  text.push_back(' ');
  append_int(text, end_row);
  text.push_back('\n');
}

template <class Columns>
void append_pairs_row(std::string& text, const Columns& columns) {
  for (int column : columns) {
    append_int(text, column);
    text.push_back(' ');
  }
  text.push_back('\n');
}

}  // namespace

void write_opt_pairs(OutputFile& out, const std::vector<std::set<int>>& opt_pairs, int start_row,
                     int end_row) {
  std::string text;
  append_range_line(text, start_row, end_row);
  for (const auto& columns : opt_pairs) append_pairs_row(text, columns);
  out.write(text);
}

void write_opt_pairs_header(OutputFile& out, int start_row, int end_row) {
  std::string text;
  append_range_line(text, start_row, end_row);
  out.write(text);
}

void write_opt_pairs_row(OutputFile& out, const std::vector<int>& columns) {
  std::string text;
  append_pairs_row(text, columns);
  out.write(text);
}

void write_text_row(OutputFile& out, const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    text += entry;
    text.push_back(' ');
  }
  text.push_back('\n');
  out.write(text);
}

bool write_paired_cost_matrix(const std::string& path, const Matrix<double>& matrix) {
  OutputFile out(path);
  if (!out.open()) return false;
  write_paired_cost_matrix(out, matrix);
  return out.commit();
}

void write_best_table_header(OutputFile& out, int rows) {
  std::string text = "rank cost gap";
  for (int i = 0; i < rows; i++) {
    text += " row_";
    append_int(text, i);
  }
  text.push_back('\n');
  out.write(text);
}

void write_best_table_line(OutputFile& out, std::size_t rank, std::string_view cost,
                           std::string_view gap, const std::vector<int>& alignment) {
  std::string text;
  append_int(text, static_cast<long long>(rank));
  text.push_back(' ');
  text.append(cost);
  text.push_back(' ');
  text.append(gap);
  for (int column : alignment) {
    text.push_back(' ');
    append_int(text, column);
  }
  text.push_back('\n');
  out.write(text);
}

bool write_alignment_vector(const std::string& path, const std::vector<int>& alignment) {
  OutputFile out(path);
  if (!out.open()) return false;
  write_alignment_vector(out, alignment);
  return out.commit();
}

bool write_opt_pairs(const std::string& path, const std::vector<std::set<int>>& opt_pairs,
                     int start_row, int end_row) {
  OutputFile out(path);
  if (!out.open()) return false;
  write_opt_pairs(out, opt_pairs, start_row, end_row);
  return out.commit();
}

}  // namespace coopt
