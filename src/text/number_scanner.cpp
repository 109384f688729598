#include "number_scanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decimal_lexer.h"
#include "number_tables.h"

namespace coopt {

namespace {

constexpr std::size_t CHUNK = 1 << 20;
// The slow path's bounds on a double's text (read_double).
constexpr std::size_t KEPT_DIGITS = 800;
// A range of a file is read by one of several scanners at once: a smaller
// buffer, kept in the cache and quick to come by.
constexpr std::size_t RANGE_CHUNK = 1 << 16;

// Blank, \t, \n, \v, \f, \r (the last five are consecutive).
bool is_space(int c) { return c == ' ' || static_cast<unsigned>(c - '\t') < 5; }

bool is_digit(int c) { return static_cast<unsigned>(c - '0') < 10; }

using Wide = unsigned __int128;

// The powers of ten 10^k = 5^k * 2^k that the integer conversion below
// takes, k <= 27: 5^k fits 63 bits.
constexpr int LAST_POWER = LAST_POWER_OF_5_IN_64_BITS;

// width[k], the bit count of 5^k, and reciprocal[k] =
// floor(2^(127 + width[k]) / 5^k), which lies in [2^127, 2^128) and falls
// short of the exact quotient by less than 1.
struct ReciprocalsOf5 {
  int width[LAST_POWER + 1];
  Wide reciprocal[LAST_POWER + 1];
  constexpr ReciprocalsOf5() : width(), reciprocal() {
    for (int k = 0; k <= LAST_POWER; k++) {
      const auto power = static_cast<std::uint64_t>(POWERS_OF_5.value[k]);
      width[k] = std::bit_width(power);
      // Long division of 2^(127 + width) by 5^k, one bit at a time.
      std::uint64_t rest = 1;
      Wide quotient = 0;
      for (int bit = 0; bit < 127 + width[k]; bit++) {
        rest <<= 1;
        quotient <<= 1;
        if (rest >= power) {
          rest -= power;
          quotient |= 1;
        }
      }
      reciprocal[k] = quotient;
    }
  }
};
constexpr ReciprocalsOf5 RECIPROCALS_OF_5;

// The double m * 2^binary, for m in [2^52, 2^53], in the normal range.
double compose(std::uint64_t m, int binary) {
  if (m == std::uint64_t{1} << 53) {
    m >>= 1;
    binary++;
  }
  const std::uint64_t bits = static_cast<std::uint64_t>(binary + 1075) << 52 | (m & ((std::uint64_t{1} << 52) - 1));
  return std::bit_cast<double>(bits);
}

// significand * 10^exponent correctly rounded, when that can be settled
// quickly; false leaves it to the library.
//   - significand <= 2^53 and |exponent| <= 22: both operands are exact
//     doubles, and one product or quotient is correctly rounded.
//   - 0 <= exponent <= 27: significand * 5^k is an exact 128-bit integer,
//     rounded to 53 bits with ties to even; 2^k only moves the exponent.
//   - -27 <= exponent < 0: with W the significand shifted to 64 bits, the
//     exact W / 5^k scaled by 2^(127 + width) is W * inverse plus less than
//     W < 2^64. So T, the product without its low 64 bits, is below the
//     exact value (in units of 2^64) by less than 2: T rounds like the exact
//     value unless T's dropped bits are half a unit or one less, where the
//     error could cross the halfway point; those rare cases are left to the
//     library.
[[gnu::always_inline]] inline bool quick_decimal(std::uint64_t significand, int exponent, double& value) {
  if (significand == 0) {
    value = 0.0;
    return true;
  }
  if (significand <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    const auto exact = static_cast<double>(significand);
    value = exponent < 0 ? exact / POWERS_OF_10[-exponent] : exact * POWERS_OF_10[exponent];
    return true;
  }
  if (exponent > LAST_POWER || exponent < -LAST_POWER) return false;
  if (exponent >= 0) {
    const Wide product = static_cast<Wide>(significand) * POWERS_OF_5.value[exponent];
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const int shift =
        high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(product));
    const Wide normal = product << shift;  // top bit set
    const auto m = static_cast<std::uint64_t>(normal >> 75);
    const Wide rest = normal & ((Wide{1} << 75) - 1);
    const Wide half = Wide{1} << 74;
    const bool up = rest > half || (rest == half && (m & 1) != 0);
    value = compose(m + up, 127 - shift - 52 + exponent);
    return true;
  }
  const int k = -exponent;
  const int zeros = std::countl_zero(significand);
  const std::uint64_t normal = significand << zeros;
  const Wide inverse = RECIPROCALS_OF_5.reciprocal[k];
  // T = (normal * inverse) >> 64, from the two 64 x 64-bit products.
  const Wide low_part = static_cast<Wide>(normal) * static_cast<std::uint64_t>(inverse);
  const Wide high_part = static_cast<Wide>(normal) * static_cast<std::uint64_t>(inverse >> 64);
  const Wide t = high_part + (low_part >> 64);  // in [2^126, 2^128)
  // The 53 bits kept are the top of T's high word; the bits dropped are
  // the `below` bits under them and the whole low word.
  const auto high = static_cast<std::uint64_t>(t >> 64);
  const auto low = static_cast<std::uint64_t>(t);
  const int below = 10 + static_cast<int>(high >> 63);
  const std::uint64_t rest = high & ((std::uint64_t{1} << below) - 1);
  const std::uint64_t half = std::uint64_t{1} << (below - 1);
  if ((rest == half && low == 0) || (rest == half - 1 && low == ~std::uint64_t{0})) return false;
  // The value is about T * 2^(64 - zeros - 127 - width - k), and T about
  // (high >> below) * 2^(64 + below).
  value = compose((high >> below) + (rest >= half), below + 64 + 64 - zeros - 127 - RECIPROCALS_OF_5.width[k] - k);
  return true;
}

// Whether a token has more than MOST_DECIMAL_DIGITS significant digits;
// digits: its digits less any leading zeros counted. Up to 19 the
// significand is exact, and its digits are the significant ones once
// trailing zeros go.
bool long_text(std::uint64_t significand, int digits, const char* mantissa_begin, const char* mantissa_end) {
  constexpr std::uint64_t SHORTEST_LONG = 1000000000000000;  // 10^15, 16 digits
  if (digits <= MOST_DECIMAL_DIGITS) return false;
  if (digits > 19) return significant_digits(mantissa_begin, mantissa_end) > MOST_DECIMAL_DIGITS;
  std::uint64_t m = significand;
  if (m < SHORTEST_LONG) return false;
  while (m % 10 == 0) m /= 10;
  return m >= SHORTEST_LONG;
}

}  // namespace

NumberScanner::NumberScanner(int fd) : fd_(fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t here = lseek(fd, 0, SEEK_CUR);
    file_left_ = st.st_size - (here > 0 ? here : 0);
    next_offset_ = here > 0 ? here : 0;
  }
  allocate_buffer();
}

NumberScanner::NumberScanner(int fd, std::int64_t begin, std::int64_t end)
    : fd_(fd), file_left_(end > begin ? end - begin : 0), next_offset_(begin), range_end_(end) {
  allocate_buffer();
}

void NumberScanner::allocate_buffer() {
  // A small file gets a buffer of its size (plus one byte, so that one read
  // also sees the end): the buffer is filled with zeros before its first
  // read, and a whole chunk for a short file would stay resident for nothing.
  const std::size_t chunk = range_end_ >= 0 ? RANGE_CHUNK : CHUNK;
  std::size_t size = chunk;
  if (file_left_ >= 0 && static_cast<std::uint64_t>(file_left_) < chunk) size = static_cast<std::size_t>(file_left_) + 1;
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
    ssize_t got = 0;
    if (range_end_ < 0) {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } else if (next_offset_ < range_end_) {
      const auto wanted = std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), range_end_ - next_offset_);
      got = ::pread(fd_, buffer_.data(), static_cast<std::size_t>(wanted), static_cast<off_t>(next_offset_));
    }
    if (got > 0) {
      len_ = static_cast<std::size_t>(got);
      if (file_left_ >= 0) file_left_ = file_left_ > got ? file_left_ - got : 0;
      if (next_offset_ >= 0) next_offset_ += got;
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

// The common case: the whole number lies in the buffer. One pass finds
// where the stream would stop ([+-] digits [. digits] [(e|E) [+-] digits])
// and gathers up to 19 significant digits as an integer; the value is then
// worked out directly when that can be done with one correctly rounded
// operation, and by the library's conversion of the same text otherwise.
// Every unusual case (a number that may run past the buffer, a text that
// does not convert, a value out of range) is left to the slow path below,
// which lexes the text across refills and decides it as the stream does.
[[gnu::always_inline]] inline bool NumberScanner::read_double_in_buffer(double& value, Read& result) {
  constexpr std::size_t LOOKAHEAD = 128;
  constexpr int KEPT = 19;  // below 10^19 < 2^64
  const char* const p = data_ + pos_;
  const char* const end = data_ + len_;
  const char* const limit = len_ - pos_ > LOOKAHEAD ? p + LOOKAHEAD : end;
  const DecimalToken token = lex_decimal(p, limit);
  // ".", "-", "e5", "inf", "1e", ...: no number, or not ours to decide.
  if (token.status != DecimalToken::Status::ok) return false;
  const char* const q = token.end;
  if (q == limit && !(limit == end && at_eof_)) return false;  // may go on past the buffer
  const std::uint64_t significand = token.significand;
  int digits = token.digits;
  const int exponent = static_cast<int>(token.exponent);
  short_wholes_ = exponent == 0 && digits <= decimal_lexer_detail::SHORT_WHOLE_DIGITS;

  // Up to 15 digits, leading zeros and all, a text is short, and the checks
  // of a long one stay out of the common path.
  if (digits > MOST_DECIMAL_DIGITS) [[unlikely]] {
    const char* const first_digit = token.mantissa_begin;
    const char* const mantissa_end = token.mantissa_end;
    if (digits > KEPT) {
      // Many digits, but maybe few significant ones ("0.00123...").
      int zeros = 0;
      for (const char* z = first_digit; z < mantissa_end && (*z == '0' || *z == '.'); z++) zeros += *z == '0';
      digits -= zeros;
    }
    if (binary_cells_ != nullptr) mark_if_long(long_text(significand, digits, first_digit, mantissa_end));
  }
  bool quick = false;
  if (digits <= KEPT) quick = quick_decimal(significand, exponent, value);
  if (quick) {
    if (*p == '-') value = -value;
  } else {
    const char* const first = *p == '+' ? p + 1 : p;
    const auto converted = std::from_chars(first, q, value);
    if (converted.ec != std::errc() || converted.ptr != q) return false;
  }
  pos_ = static_cast<std::size_t>(q - data_);
  result = (q == end && at_eof_) ? Read::ok_at_end : Read::ok;
  next_index_++;
  return true;
}

// The text is not kept: a double is gathered as its significant digits and a
// decimal exponent, so that no token, however long, grows memory.
//   - Leading zeros are dropped (the exponent the lexer gives accounts for
//     every digit after the point).
//   - At most KEPT_DIGITS significant digits are kept. A binary64 halfway
//     point has at most 767 significant digits, so a value truncated to 800
//     digits and followed by one non-zero "sticky" digit when anything
//     non-zero was dropped rounds exactly as the full text does.
//   - The exponent saturates far beyond the double range (the lexer's cap):
//     any value whose magnitude passes 10^400 has overflowed and any below
//     10^-400 rounds to zero, whatever the exact exponent.
// The outcome (what is consumed, the value, the failures) is that of the
// stream reading the whole text.
NumberScanner::Read NumberScanner::read_double(double& value) {
  while (pos_ < len_ && is_space(static_cast<unsigned char>(data_[pos_]))) pos_++;
  if (pos_ == len_ && !skip_space()) return Read::failed;
  Read fast;
  if (read_double_in_buffer(value, fast)) return fast;
  return read_double_slowly(value);
}

std::int64_t NumberScanner::read_separated_doubles(double* out, std::int64_t n) {
  std::int64_t k = 0;
  for (; k < n; k++) {
    while (pos_ < len_ && is_space(static_cast<unsigned char>(data_[pos_]))) pos_++;
    if (pos_ == len_ && !skip_space()) break;
    if (short_wholes_ && len_ - pos_ >= 8) {
      // Short whole numbers in the buffer, with the white space after them:
      // exact doubles (below 2^53), with no long text to mark.
      std::uint64_t whole;
      const int length = decimal_lexer_detail::short_whole_number(data_ + pos_, whole);
      if (length > 0) {
        out[k] = static_cast<double>(whole);
        pos_ += static_cast<std::size_t>(length) + 1;
        next_index_++;
        continue;
      }
    }
    Read read;
    if (!read_double_in_buffer(out[k], read)) read = read_double_slowly(out[k]);
    if (read == Read::failed || !at_separator()) return -1;
  }
  return k;
}

namespace {

// What the slow path keeps of a mantissa's digits as the lexer hands them
// over, run by run: the first KEPT_DIGITS significant ones, how many came
// after them, and whether any of those was not zero.
struct SignificantDigits {
  std::string& kept;
  std::int64_t dropped = 0;
  bool sticky = false;

  void operator()(const char* first, const char* last) {
    if (kept.empty()) {
      while (first < last && *first == '0') first++;
    }
    const auto room = static_cast<std::ptrdiff_t>(KEPT_DIGITS - kept.size());
    const char* const split = last - first > room ? first + room : last;
    kept.append(first, split);
    dropped += last - split;
    sticky = sticky || std::any_of(split, last, [](char c) { return c != '0'; });
  }
};

}  // namespace

NumberScanner::Read NumberScanner::read_double_slowly(double& value) {
  digits_.clear();
  DecimalLexer lexer;
  SignificantDigits significant{digits_};
  // The number's text may run across refills of the buffer: the lexer
  // takes it piece by piece, and what it consumed is never looked at again.
  bool at_end = false;
  const char* stop = nullptr;
  for (;;) {
    const char* const end = data_ + len_;
    stop = lexer.take(data_ + pos_, end, significant);
    pos_ = static_cast<std::size_t>(stop - data_);
    if (stop != end) break;
    if (refill_peek() < 0) {
      at_end = true;
      break;
    }
  }
  const DecimalToken token = lexer.token(stop);
  if (token.status != DecimalToken::Status::ok) return Read::failed;
  const std::size_t last_nonzero = digits_.find_last_not_of('0');
  const bool long_digits =
      significant.sticky || (last_nonzero != std::string::npos && static_cast<int>(last_nonzero + 1) > MOST_DECIMAL_DIGITS);
  std::int64_t power = token.exponent + significant.dropped;
  if (digits_.empty()) {
    digits_.push_back('0');
    power = 0;
  } else if (significant.sticky) {
    digits_.push_back('1');
    power--;
  }
  if (token.negative) digits_.insert(digits_.begin(), '-');  // the conversion takes no '+'
  power = std::clamp<std::int64_t>(power, -EXPONENT_CAP, EXPONENT_CAP);
  if (!convert_gathered(power, value)) return Read::failed;
  mark_if_long(long_digits);
  next_index_++;
  return at_end ? Read::ok_at_end : Read::ok;
}

// Converts "digits_ e power"; false when the stream would fail.
bool NumberScanner::convert_gathered(std::int64_t power, double& value) {
  digits_.push_back('e');
  char exponent_text[24];
  const auto exponent_end =
      std::to_chars(exponent_text, exponent_text + sizeof exponent_text, power).ptr;
  digits_.append(exponent_text, exponent_end);

  const char* first = digits_.data();
  const char* last = first + digits_.size();
  double parsed = 0.0;
  const auto result = std::from_chars(first, last, parsed);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars refuses both ends of the range; the stream refuses only
    // overflow and takes the rounded value of an underflow.
    parsed = std::strtod(digits_.c_str(), nullptr);
    if (parsed == HUGE_VAL || parsed == -HUGE_VAL) return false;
  } else if (result.ec != std::errc() || result.ptr != last) {
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace coopt
