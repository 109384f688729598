// Exact values written back in the costs' own units. A value is given as
// an integer scaled with the scale of ScaledCosts (exact_costs.h): the
// value is scaled / S, S = 10^decimal_exponent * 2^binary_exponent, for T
// any of the engine's integer types (int64, int128 and the wide ones).
//
//   coopt::decimal_text(std::int64_t{12}, 2, 0)          == "0.12"
//   coopt::nearest_double(std::int64_t{12}, 2, 0)        == 0.12
//   coopt::rounded_decimal_text(std::int64_t{12}, 2, 0)  == "0.12"
//   // a regret of 17-digit reals: rounded_decimal_text gives
//   // "0.00085506488148645574" where decimal_text gives all 50 digits,
//   // "0.0008550648814864557390845908783376216888427734375"
#ifndef COOPT_EXACT_TEXT_H
#define COOPT_EXACT_TEXT_H

#include <string>

#include "wide_integer.h"

namespace coopt {

// The exact value scaled / S (S = 10^decimal_exponent * 2^binary_exponent)
// as a decimal: the shortest text that is exactly that value ("-0.25",
// "3", "1.0000000000000000208"), no exponent, no trailing zeros.
template <class T>
std::string decimal_text(T scaled, int decimal_exponent, int binary_exponent);
// The double nearest that value (ties to even), as the C library reads
// decimal_text.
template <class T>
double nearest_double(T scaled, int decimal_exponent, int binary_exponent);

// The text a user reads: the shortest decimal that reads back as the
// correctly rounded double of the exact value (so a short decimal comes
// out as written, "0.12", and any value in at most 17 significant digits),
// set out without an exponent ("-0.25", "3", "120000000000000000000").
// What the regrets file and the k best table write.
template <class T>
std::string rounded_decimal_text(T scaled, int decimal_exponent, int binary_exponent);

// The shortest decimal that reads back as value, without an exponent, no
// trailing zeros ("0.1", "-2.5", "1e-3" as "0.001"); "0" for either zero.
std::string shortest_text(double value);

}  // namespace coopt

#endif
