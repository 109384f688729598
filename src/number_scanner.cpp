#include "number_scanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace coopt {

namespace {

constexpr std::size_t CHUNK = 1 << 20;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

NumberScanner::NumberScanner(int fd) : fd_(fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t here = lseek(fd, 0, SEEK_CUR);
    file_left_ = st.st_size - (here > 0 ? here : 0);
  }
  // A small file gets a buffer of its size (plus one byte, so that one read
  // also sees the end): the buffer is filled with zeros before its first
  // read, and a whole chunk for a short file would stay resident for nothing.
  std::size_t size = CHUNK;
  if (file_left_ >= 0 && static_cast<std::uint64_t>(file_left_) < CHUNK) size = static_cast<std::size_t>(file_left_) + 1;
  buffer_.resize(size);
  data_ = buffer_.data();
}

NumberScanner::NumberScanner(std::string_view text)
    : data_(text.data()), len_(text.size()), at_eof_(true) {}

std::int64_t NumberScanner::bytes_left_bound() const {
  const auto buffered = static_cast<std::int64_t>(len_ - pos_);
  if (at_eof_) return buffered;
  if (file_left_ < 0) return -1;
  return buffered + file_left_;
}

// Called when the buffer is used up: reads the next chunk. Numbers are
// scanned one character at a time and never look back, so the consumed
// part of the buffer can be dropped.
int NumberScanner::refill_peek() {
  if (at_eof_) return -1;
  pos_ = 0;
  len_ = 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      len_ = static_cast<std::size_t>(got);
      if (file_left_ >= 0) file_left_ = file_left_ > got ? file_left_ - got : 0;
      return static_cast<unsigned char>(data_[0]);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) io_error_ = true;
    at_eof_ = true;
    return -1;
  }
}

bool NumberScanner::skip_space() {
  for (;;) {
    const int c = peek();
    if (c < 0) return false;
    if (!is_space(c)) return true;
    advance();
  }
}

bool NumberScanner::at_separator() {
  const int c = peek();
  return c < 0 || is_space(c);
}

NumberScanner::Read NumberScanner::read_int(int& value) {
  if (!skip_space()) return Read::failed;
  int c = peek();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    advance();
    c = peek();
  }
  // The magnitude may reach 2^31 for INT_MIN; anything past that has failed,
  // but the stream still takes every digit, and so do we.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  bool any_digit = false;
  bool overflow = false;
  while (is_digit(c)) {
    any_digit = true;
    if (!overflow) {
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > limit) overflow = true;
    }
    advance();
    c = peek();
  }
  if (!any_digit || overflow) return Read::failed;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return c < 0 ? Read::ok_at_end : Read::ok;
}

// The common case: the whole number lies in the buffer. Find where the
// stream would stop, convert the text in place, and leave every unusual
// case (a number that may run past the buffer, a failed or out-of-range
// conversion) to the character-by-character path below.
bool NumberScanner::read_double_in_buffer(double& value, Read& result) {
  constexpr std::size_t LOOKAHEAD = 128;
  const char* p = data_ + pos_;
  const char* end = data_ + len_;
  const char* limit = len_ - pos_ > LOOKAHEAD ? p + LOOKAHEAD : end;
  const char* q = p;
  if (q < limit && (*q == '+' || *q == '-')) q++;
  {
    // Plain integers first: digits, then anything that cannot continue a
    // number. Below 10^15 they convert exactly.
    const char* digits = q;
    std::uint64_t whole = 0;
    while (q < limit && is_digit(*q) && q - digits < 15) {
      whole = whole * 10 + static_cast<unsigned>(*q - '0');
      q++;
    }
    const auto ends_here = [&](const char* at) {
      return at < limit ? !(is_digit(*at) || *at == '.' || *at == 'e' || *at == 'E')
                        : (limit == end && at_eof_);
    };
    if (q > digits && ends_here(q)) {
      value = *p == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
      pos_ = static_cast<std::size_t>(q - data_);
      result = (q == end && at_eof_) ? Read::ok_at_end : Read::ok;
      return true;
    }
    // Then short decimals, as the files hold them ("1.50000000000"): with at
    // most 15 digits in all, whole * 10^f + fraction is an integer below
    // 10^15, exact in a double, as is 10^f; their quotient is then the
    // decimal correctly rounded, as the stream's conversion gives it.
    if (q > digits && q < limit && *q == '.' && q - digits < 15) {
      const char* f = q + 1;
      std::uint64_t scaled = whole;
      int decimals = 0;
      while (f < limit && is_digit(*f) && (q - digits) + decimals < 15) {
        scaled = scaled * 10 + static_cast<unsigned>(*f - '0');
        decimals++;
        f++;
      }
      if (decimals > 0 && ends_here(f)) {
        static constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
        const double magnitude = static_cast<double>(scaled) / POWERS_OF_TEN[decimals];
        value = *p == '-' ? -magnitude : magnitude;
        pos_ = static_cast<std::size_t>(f - data_);
        result = (f == end && at_eof_) ? Read::ok_at_end : Read::ok;
        return true;
      }
    }
    q = digits;
  }
  bool mantissa = false;
  bool point = false;
  bool exponent = false;
  while (q < limit) {
    const char c = *q;
    if (is_digit(c)) {
      mantissa = true;
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
      exponent = true;
      q++;
      if (q < limit && (*q == '+' || *q == '-')) q++;
      continue;
    } else {
      break;
    }
    q++;
  }
  if (q == limit && !(limit == end && at_eof_)) return false;
  const char* first = p < q && *p == '+' ? p + 1 : p;
  const auto converted = std::from_chars(first, q, value);
  if (converted.ec != std::errc() || converted.ptr != q || first == q) return false;
  pos_ = static_cast<std::size_t>(q - data_);
  result = (q == end && at_eof_) ? Read::ok_at_end : Read::ok;
  return true;
}

// The text is not kept: a double is gathered as its significant digits and a
// decimal exponent, so that no token, however long, grows memory.
//   - Leading zeros are dropped; zeros after the point and before the first
//     significant digit only move the exponent.
//   - At most KEPT_DIGITS significant digits are kept. A binary64 halfway
//     point has at most 767 significant digits, so a value truncated to 800
//     digits and followed by one non-zero "sticky" digit when anything
//     non-zero was dropped rounds exactly as the full text does.
//   - The exponent saturates far beyond the double range: any value whose
//     magnitude passes 10^400 has overflowed and any below 10^-400 rounds to
//     zero, whatever the exact exponent.
// The outcome (what is consumed, the value, the failures) is that of the
// stream reading the whole text.
NumberScanner::Read NumberScanner::read_double(double& value) {
  constexpr std::size_t KEPT_DIGITS = 800;
  constexpr std::int64_t EXPONENT_CAP = 1000000000;
  if (!skip_space()) return Read::failed;
  Read fast;
  if (read_double_in_buffer(value, fast)) return fast;
  digits_.clear();
  int c = peek();
  if (c == '+' || c == '-') {
    if (c == '-') digits_.push_back('-');  // the conversion below takes no '+'
    advance();
    c = peek();
  }
  const std::size_t sign = digits_.size();
  bool mantissa = false;  // a digit was taken before any exponent
  bool point = false;
  bool sticky = false;       // a non-zero digit was dropped past the kept ones
  std::int64_t shift = 0;    // value = digits_ * 10^(shift + exponent)
  std::int64_t exponent = 0;
  for (;;) {
    if (is_digit(c)) {
      mantissa = true;
      if (c == '0' && digits_.size() == sign) {
        if (point) shift--;
      } else if (digits_.size() - sign < KEPT_DIGITS) {
        digits_.push_back(static_cast<char>(c));
        if (point) shift--;
      } else {
        if (c != '0') sticky = true;
        if (!point) shift++;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c == 'e' || c == 'E') && mantissa) {
      advance();
      c = peek();
      bool exponent_negative = false;
      if (c == '+' || c == '-') {
        exponent_negative = c == '-';
        advance();
        c = peek();
      }
      bool exponent_digit = false;
      while (is_digit(c)) {
        exponent_digit = true;
        if (exponent < EXPONENT_CAP) exponent = exponent * 10 + (c - '0');
        advance();
        c = peek();
      }
      if (!exponent_digit) return Read::failed;
      if (exponent_negative) exponent = -exponent;
      break;
    } else {
      break;
    }
    advance();
    c = peek();
  }
  if (!mantissa) return Read::failed;
  const bool at_end = c < 0;

  // Compose "[-]digits[1]e<exponent>" for the conversion.
  if (digits_.size() == sign) {
    digits_.push_back('0');
    shift = 0;
    exponent = 0;
  } else if (sticky) {
    digits_.push_back('1');
    shift--;
  }
  std::int64_t total = shift + exponent;
  total = std::clamp<std::int64_t>(total, -EXPONENT_CAP, EXPONENT_CAP);
  digits_.push_back('e');
  char exponent_text[24];
  const auto exponent_end =
      std::to_chars(exponent_text, exponent_text + sizeof exponent_text, total).ptr;
  digits_.append(exponent_text, exponent_end);

  const char* first = digits_.data();
  const char* last = first + digits_.size();
  double parsed = 0.0;
  const auto result = std::from_chars(first, last, parsed);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars refuses both ends of the range; the stream refuses only
    // overflow and takes the rounded value of an underflow.
    parsed = std::strtod(digits_.c_str(), nullptr);
    if (parsed == HUGE_VAL || parsed == -HUGE_VAL) return Read::failed;
  } else if (result.ec != std::errc() || result.ptr != last) {
    return Read::failed;
  }
  value = parsed;
  return at_end ? Read::ok_at_end : Read::ok;
}

}  // namespace coopt
