// Reads decimal numbers from a file or a string exactly as the standard
// stream extraction `in >> int` and `in >> double` does in the classic
// locale, only without the stream machinery:
//   - leading white space (blank, \t, \n, \v, \f, \r) is skipped; reaching
//     the end while skipping fails the read;
//   - an int is [+-]? digits, and fails when it has no digit or leaves the
//     int range;
//   - a double is [+-]? digits [. digits] [(e|E) [+-]? digits], the exponent
//     only after a digit; the text taken must convert completely (so "1e"
//     and "." fail), overflow fails, underflow gives the rounded value;
//   - a number ends at the first character that cannot continue it, which
//     need not be white space ("1-2" is two numbers, "0x1" is 0 then a
//     failure);
//   - a read that stops at the end of the input succeeds but reports it,
//     like the stream's eofbit.
// Values are correctly rounded, as the stream's strtod conversion is.
#ifndef COOPT_NUMBER_SCANNER_H
#define COOPT_NUMBER_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_rule.h"

namespace coopt {

class NumberScanner {
 public:
  enum class Read {
    ok,         // a number, and more input follows it
    ok_at_end,  // a number that runs up to the end of the input
    failed      // no number (nothing left, a bad text, out of range)
  };

  // Scans the file open on fd (not closed here).
  explicit NumberScanner(int fd);
  // Scans bytes [begin, end) of the regular file open on fd, read with
  // pread: the file's offset is left alone, so that several scanners may
  // share one descriptor.
  NumberScanner(int fd, std::int64_t begin, std::int64_t end);
  // Scans a text held in memory.
  explicit NumberScanner(std::string_view text);

  Read read_int(int& value);
  Read read_double(double& value);
  // Reads up to n doubles into out, each a whole number set off by white
  // space (read_double, then at_separator), until only white space is
  // left. The count read; -1 on a number that fails or runs into the next
  // word. The reading loop of large files, kept in one place with the
  // conversion so that the conversion is inlined into it.
  std::int64_t read_separated_doubles(double* out, std::int64_t n);

  // From now on, marks in cells (first + the count of doubles read since)
  // every double read from a text of more than MOST_DECIMAL_DIGITS
  // significant digits: the values that stand for their binary value
  // (decimal_rule.h). Texts of at most 15 digits cost nothing more.
  void mark_binary_values(BinaryCells* cells, std::uint64_t first) {
    binary_cells_ = cells;
    next_index_ = first;
  }

  // Whether the number just read is set off from what follows: the next
  // character is white space, or there is none.
  bool at_separator() {
    const int c = peek();
    return c < 0 || c == ' ' || static_cast<unsigned>(c - '\t') < 5;  // blank, \t \n \v \f \r
  }
  // Skips white space; true when nothing else is left.
  bool only_space_left() { return !skip_space(); }

  // True when reading the file failed: everything scanned since is suspect.
  bool io_error() const { return io_error_; }
  // Bytes that may still follow: exact for text, the file size left for a
  // regular file, and -1 when unknown (a pipe).
  std::int64_t bytes_left_bound() const;
  // The file offset of the next character (files only; -1 when the file
  // has none, a pipe say).
  std::int64_t offset() const {
    return next_offset_ < 0 ? -1 : next_offset_ - static_cast<std::int64_t>(len_ - pos_);
  }

 private:
  int peek() { return pos_ < len_ ? static_cast<unsigned char>(data_[pos_]) : refill_peek(); }
  void advance() { pos_++; }
  void allocate_buffer();
  int refill_peek();
  bool skip_space();
  bool read_double_in_buffer(double& value, Read& result);
  bool convert_gathered(std::int64_t power, double& value);

  int fd_ = -1;
  std::vector<char> buffer_;
  const char* data_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_eof_ = false;
  bool io_error_ = false;
  std::int64_t file_left_ = -1;  // regular file: bytes not yet read into the buffer
  std::int64_t next_offset_ = -1;  // the file offset of the next byte to read
  std::int64_t range_end_ = -1;    // the end of the range read with pread, if any
  std::string digits_;           // significant digits of the double being read (bounded)
  // Whether the last number the lexer took was a whole number of at most
  // SHORT_WHOLE_DIGITS digits (decimal_lexer.h): only then is the next
  // one tried as such (read_separated_doubles), so that matrices of reals
  // pay nothing for the integers' way. Speed only: either way reads the
  // same.
  bool short_wholes_ = true;
  BinaryCells* binary_cells_ = nullptr;  // see mark_binary_values
  std::uint64_t next_index_ = 0;         // counts the doubles read
  // Marks the double being read (as next_index_) when its text is long;
  // marking one twice is harmless, so the slow path may mark it again.
  void mark_if_long(bool long_text) {
    if (binary_cells_ != nullptr && long_text) binary_cells_->mark(next_index_);
  }

  [[gnu::noinline]] Read read_double_slowly(double& value);
};

}  // namespace coopt

#endif
