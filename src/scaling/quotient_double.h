// The double nearest scaled / (10^decimal_exponent * 2^binary_exponent),
// ties to even, by integer arithmetic alone: the quotient by 5^d taken to
// at least 55 bits with a sticky bit for the remainder (rounding to odd,
// then one correct conversion), and the powers of two as an exponent.
// nullopt where that does not apply (values beyond 128 bits, 5^d beyond 64 bits,
// a product beyond 128 bits, a result that is not a normal double); the
// caller then takes the general way. Equal to nearest_double wherever it
// answers.
#ifndef COOPT_QUOTIENT_DOUBLE_H
#define COOPT_QUOTIENT_DOUBLE_H

#include <optional>

namespace coopt {

template <class T>
std::optional<double> quotient_double(T scaled, int decimal_exponent, int binary_exponent);

}  // namespace coopt

#endif
