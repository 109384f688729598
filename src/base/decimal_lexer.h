// The one lexer of the decimal grammar that every number of the system is
// written in: the costs of a matrix file (the reader's fast path), vornish's
// --within, and the shortest decimals that the exact engine reads back.
//
//   [+-]? digits [. digits] [(e|E) [+-]? digits]
//
// with at least one digit before any exponent (".5" and "7." are numbers,
// "." and "e5" are not). One pass over the text gathers a small token; what
// the number's value is (a double, an exact decimal, a count of digits) is
// worked out apart from it, by the caller.
//
//   const coopt::DecimalToken t = coopt::lex_decimal(text, text + size);
//   // "-12.50e3": t.status == ok, t.negative, t.significand == 1250,
//   // t.digits == 4, t.exponent == 1 (-1250 * 10^1), t.end == text + 8
#ifndef COOPT_DECIMAL_LEXER_H
#define COOPT_DECIMAL_LEXER_H

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace coopt {

// Exponents saturate here, far beyond any value a double or a limit can
// tell apart (10^400 overflows, 10^-400 is below every scale), so that no
// text, however long, overflows a count.
inline constexpr std::int64_t EXPONENT_CAP = 1000000000;

struct DecimalToken {
  enum class Status {
    ok,
    no_digits,          // "", "+", ".", "e5", "inf": no number
    exponent_no_digits  // "1e", "1e+": an exponent without digits
  };
  Status status = Status::no_digits;
  bool negative = false;
  // The mantissa's text (digits and at most one point), without the sign.
  const char* mantissa_begin = nullptr;
  const char* mantissa_end = nullptr;
  // Every digit of the mantissa as one integer, modulo 2^64: exact when
  // digits (leading zeros included) <= 19.
  std::uint64_t significand = 0;
  int digits = 0;  // all the mantissa's digits
  // The value is significand * 10^exponent (when the significand is
  // exact): the written exponent, saturated at +-EXPONENT_CAP, less the
  // digits after the point.
  std::int64_t exponent = 0;
  const char* end = nullptr;  // one past the number (status ok)
};

namespace decimal_lexer_detail {

inline bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

// The value of eight digit characters, the first in the lowest byte, less
// '0' each (leading zero bytes stand for leading zeros): pairs, fours and
// the eight formed by multiply-and-shift.
inline std::uint64_t eight_digits(std::uint64_t digits) {
  digits = ((digits * (10 << 8 | 1)) >> 8) & 0x00ff00ff00ff00ff;
  digits = ((digits * (100 << 16 | 1)) >> 16) & 0x0000ffff0000ffff;
  return (digits * (std::uint64_t{10000} << 32 | 1)) >> 32;
}

// The eight characters at q (all readable), the first in the lowest byte,
// less '0' each into digits; returned: the high bit of each byte from the
// first character that is not a digit on (no bit when all eight are). A
// byte below '0' turns negative and one above '9' passes 0x7f when 0x46 is
// added (or wraps, and then was high enough to stay negative after the
// subtraction), so the lowest high bit marks the first character that is
// not a digit; borrows and carries only travel to later bytes.
inline std::uint64_t non_digits_of_eight(const char* q, std::uint64_t& digits) {
  constexpr std::uint64_t ONES = 0x0101010101010101;
  std::uint64_t chunk;
  std::memcpy(&chunk, q, 8);
  digits = chunk - 0x30 * ONES;
  return (digits | (chunk + 0x46 * ONES)) & 0x80 * ONES;
}

// Takes the run of digits at q (up to limit) into significand, modulo 2^64
// (exact while it stays below 2^64); returns where the run ends. Eight
// characters are examined at once where eight are available.
[[gnu::always_inline]] inline const char* take_digits(const char* q, const char* limit, std::uint64_t& significand) {
  if constexpr (std::endian::native == std::endian::little) {
    static constexpr std::uint64_t SCALE[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    while (limit - q >= 8) {
      std::uint64_t digits;
      const std::uint64_t other = non_digits_of_eight(q, digits);
      // Where the run goes on, the next start is a constant step (a branch
      // that is predicted) rather than a count computed from the data.
      if (other == 0) {
        significand = significand * SCALE[8] + eight_digits(digits);
        q += 8;
        continue;
      }
      const int count = std::countr_zero(other) / 8;
      if (count == 0) return q;
      // The run's digits move to the high bytes behind zeros.
      significand = significand * SCALE[count] + eight_digits(digits << (8 * (8 - count)));
      return q + count;
    }
  }
  while (q < limit && is_digit(*q)) significand = significand * 10 + static_cast<unsigned>(*q++ - '0');
  return q;
}

// The most digits short_whole_number takes: they and the white space after
// them fill its eight characters.
inline constexpr int SHORT_WHOLE_DIGITS = 7;

// A whole number of one to SHORT_WHOLE_DIGITS digits opening the eight characters at q
// (all readable): their count, with their value in value, when the
// character after them is white space (so that the number is whole and set
// off, and no point or exponent continues it); 0 for anything else, left
// to the lexer. The common cost of large integer matrices, read without the
// lexer's stages.
[[gnu::always_inline]] inline int short_whole_number(const char* q, std::uint64_t& value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t digits;
    const std::uint64_t other = non_digits_of_eight(q, digits);
    if (other == 0) return 0;
    const int count = std::countr_zero(other) / 8;
    const char after = q[count];
    if (count == 0 || !(after == ' ' || static_cast<unsigned>(after - '\t') < 5)) return 0;
    value = eight_digits(digits << (8 * (8 - count)));
    return count;
  }
  return 0;
}

}  // namespace decimal_lexer_detail

// The lexer's place in one number's text, so that a text may come in
// pieces (a reader's buffer, refilled): take() each piece in turn, then
// token(). Every number of the system is lexed by this one walker of the
// grammar; lex_decimal below is its use on a text held whole.
class DecimalLexer {
 public:
  // Takes the text [q, limit) as what follows the pieces taken so far and
  // returns where the number stops: before limit once it is settled (at the
  // first character that cannot continue it), at limit while more text
  // could continue it. on_digits(first, last) sees every run of mantissa
  // digits, in order.
  template <class DigitRuns>
  [[gnu::always_inline]] const char* take(const char* q, const char* limit, DigitRuns&& on_digits) {
    switch (stage_) {
      case Stage::sign:
        if (q == limit) return q;
        if (*q == '+' || *q == '-') negative_ = *q++ == '-';
        mantissa_begin_ = q;
        stage_ = Stage::integer;
        [[fallthrough]];
      case Stage::integer:
        q = take_run(q, limit, on_digits);
        if (q == limit) return q;
        if (*q != '.') return after_mantissa(q, limit);
        q++;
        stage_ = Stage::fraction;
        [[fallthrough]];
      case Stage::fraction: {
        const char* const run = q;
        q = take_run(q, limit, on_digits);
        fraction_digits_ += q - run;
        if (q == limit) return q;
        return after_mantissa(q, limit);
      }
      case Stage::exponent_sign:
      case Stage::exponent_digits:
        return take_exponent(q, limit);
      case Stage::over:
        break;
    }
    return q;
  }

  // The number taken, as if its text ended at end (where take() stopped).
  // mantissa_begin and mantissa_end point into the text only when it was
  // taken in one piece; digits saturate at INT_MAX.
  DecimalToken token(const char* end) const {
    DecimalToken t;
    t.negative = negative_;
    t.mantissa_begin = mantissa_begin_;
    t.mantissa_end = stage_ == Stage::integer || stage_ == Stage::fraction ? end : mantissa_end_;
    t.significand = significand_;
    t.digits = digits_ < INT_MAX ? static_cast<int>(digits_) : INT_MAX;
    t.exponent = -fraction_digits_;
    if (digits_ == 0) return t;
    if (exponent_ && !exponent_digit_) {
      t.status = DecimalToken::Status::exponent_no_digits;
      return t;
    }
    t.exponent += exponent_negative_ ? -written_exponent_ : written_exponent_;
    t.status = DecimalToken::Status::ok;
    t.end = end;
    return t;
  }

 private:
  enum class Stage : unsigned char { sign, integer, fraction, exponent_sign, exponent_digits, over };

  template <class DigitRuns>
  [[gnu::always_inline]] const char* take_run(const char* q, const char* limit, DigitRuns& on_digits) {
    const char* const run = q;
    q = decimal_lexer_detail::take_digits(q, limit, significand_);
    if (q != run) {
      digits_ += q - run;
      on_digits(run, q);
    }
    return q;
  }

  // At the first character q < limit after the mantissa: an exponent
  // follows only a mantissa with a digit.
  const char* after_mantissa(const char* q, const char* limit) {
    mantissa_end_ = q;
    if (digits_ == 0 || (*q != 'e' && *q != 'E')) {
      stage_ = Stage::over;
      return q;
    }
    stage_ = Stage::exponent_sign;
    exponent_ = true;
    return take_exponent(q + 1, limit);
  }

  const char* take_exponent(const char* q, const char* limit) {
    if (stage_ == Stage::exponent_sign) {
      if (q == limit) return q;
      if (*q == '+' || *q == '-') exponent_negative_ = *q++ == '-';
      stage_ = Stage::exponent_digits;
    }
    for (; q < limit && decimal_lexer_detail::is_digit(*q); q++) {
      exponent_digit_ = true;
      if (written_exponent_ < EXPONENT_CAP) written_exponent_ = written_exponent_ * 10 + (*q - '0');
    }
    if (written_exponent_ > EXPONENT_CAP) written_exponent_ = EXPONENT_CAP;
    if (q < limit) stage_ = Stage::over;
    return q;
  }

  Stage stage_ = Stage::sign;
  bool negative_ = false;
  bool exponent_negative_ = false;
  bool exponent_ = false;        // an 'e' or 'E' was taken
  bool exponent_digit_ = false;  // and a digit after it
  std::uint64_t significand_ = 0;  // every mantissa digit, modulo 2^64
  std::int64_t digits_ = 0;        // the mantissa's digits
  std::int64_t fraction_digits_ = 0;
  std::int64_t written_exponent_ = 0;  // saturated at EXPONENT_CAP
  const char* mantissa_begin_ = nullptr;
  const char* mantissa_end_ = nullptr;
};

// Lexes the longest number at begin that the grammar allows within
// [begin, limit); the text after it is the caller's to judge.
[[gnu::always_inline]] inline DecimalToken lex_decimal(const char* begin, const char* limit) {
  DecimalLexer lexer;
  const char* const end = lexer.take(begin, limit, [](const char*, const char*) {});
  return lexer.token(end);
}

// The significant digits of a mantissa's text [first, last) (digits and at
// most one point): from the first non-zero digit to the last (0 for zero).
inline int significant_digits(const char* first, const char* last) {
  while (first < last && (*first == '0' || *first == '.')) first++;
  while (last > first && (last[-1] == '0' || last[-1] == '.')) last--;
  int point = 0;
  for (const char* c = first; c < last; c++) point += *c == '.';
  return static_cast<int>(last - first) - point;
}

}  // namespace coopt

#endif
