// Exact decimal text of scaled costs, and a limit brought to their scale.
//
// A scale is S = 10^decimal_exponent * 2^binary_exponent (exact_costs.h):
// cost * S is the stored integer. Every such quotient has a finite decimal
// expansion, so the text is exact; std::strtod of it is then the double
// nearest the exact value (strtod rounds correctly).
//
// Example
//   coopt::unscaled_text("-1234", 2, 0) == "-12.34"
//   coopt::unscaled_text("3", 0, 2) == "0.75"
//   coopt::scaled_floor(0.05, 1, 0) == 0      // floor(0.05 * 10)
#ifndef COOPT_SCALED_DECIMAL_H
#define COOPT_SCALED_DECIMAL_H

#include <cstdint>
#include <optional>
#include <string>

namespace coopt {

// Decimal text of an integer ("-" and digits, no leading zeros).
std::string integer_text(std::int64_t x);
std::string integer_text(__int128 x);

// scaled: an integer as integer_text writes it. Returns scaled / S as the
// shortest exact decimal: "-" when negative, digits, and a "." with the
// fraction only when it is not zero ("12.5", "0.001", "-3", "0").
std::string unscaled_text(const std::string& scaled, int decimal_exponent, int binary_exponent);

// floor(value * S) for a finite value >= 0 taken at its exact value as a
// cost is (exact_costs.h: 0.1 is one tenth); nullopt when it is 2^126 or
// more, beyond any sum of scaled costs the widths of exact_costs.h allow.
std::optional<__int128> scaled_floor(double value, int decimal_exponent, int binary_exponent);

}  // namespace coopt

#endif
