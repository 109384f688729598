#include "decimal_rule.h"

#include <charconv>

#include "decimal_lexer.h"

namespace coopt::decimal_rule_detail {

std::optional<ShortDecimal> printed_short_decimal(double magnitude) {
  char text[64];
  // Scientific: the fewest significant digits (plain to_chars may print
  // every digit of a large integer in fixed notation), at most 17 of them,
  // so that the significand the lexer gathers is exact.
  const char* const end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  const DecimalToken token = lex_decimal(text, end);
  // The value is digits * 10^exponent; trailing zeros are no significant
  // digits (the leading digit of scientific notation is not zero).
  std::uint64_t digits = token.significand;
  std::int64_t exponent = token.exponent;
  for (; digits != 0 && digits % 10 == 0; digits /= 10) exponent++;
  if (digits >= POWERS_OF_10_U64.value[MOST_DECIMAL_DIGITS]) return std::nullopt;
  return ShortDecimal{digits, static_cast<int>(exponent)};
}

}  // namespace coopt::decimal_rule_detail
