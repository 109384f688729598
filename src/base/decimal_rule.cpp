#include "decimal_rule.h"

#include <charconv>

namespace coopt::decimal_rule_detail {

std::optional<ShortDecimal> printed_short_decimal(double magnitude) {
  char text[64];
  // Scientific: the fewest significant digits (plain to_chars may print
  // every digit of a large integer in fixed notation).
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  const char* const end = written.ptr;
  // The value is digits * 10^exponent; trailing zeros are held back in
  // pending (they add no significant digit).
  std::uint64_t digits = 0;
  int significant = 0;
  int exponent = 0;
  int pending = 0;
  bool fraction = false;
  const char* c = text;
  for (; c != end && *c != 'e'; ++c) {
    if (*c == '.') {
      fraction = true;
      continue;
    }
    const int d = *c - '0';
    if (fraction) exponent--;
    if (d == 0) {
      if (significant > 0) pending++;  // leading zeros carry no digit
      continue;
    }
    for (; pending > 0; pending--, significant++) digits *= 10;
    digits = digits * 10 + static_cast<std::uint64_t>(d);
    significant++;
  }
  if (significant > MOST_DECIMAL_DIGITS) return std::nullopt;
  exponent += pending;
  if (c != end) {  // "e+NN" or "e-NN"
    int e = 0;
    std::from_chars(c + (c[1] == '+' ? 2 : 1), end, e);
    exponent += e;
  }
  return ShortDecimal{digits, exponent};
}

}  // namespace coopt::decimal_rule_detail
