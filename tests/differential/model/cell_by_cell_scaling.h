// The reference model of the exact scaling: each cost's exact value found
// one cell at a time (exact_value's contract in exact_costs.h: the shortest
// round-trip decimal when it has at most 15 significant digits, else the
// double's binary value), the least common scale from those values, and
// the width from a bound on the largest scaled value, settled exactly when
// the bound is close; beyond 128 bits every value is formed as a big
// natural and the width follows from the largest. It is slow on purpose: the production scaling
// classifies and scales whole matrices at once and must return exactly
// what this returns (nullopt, width, both exponents, every value).
#ifndef COOPT_TESTS_CELL_BY_CELL_SCALING_H
#define COOPT_TESTS_CELL_BY_CELL_SCALING_H

#include <optional>

#include "exact_costs.h"
#include "matrix.h"

namespace model {

coopt::ExactValue exact_value(double cost);

std::optional<coopt::ScaledCosts> scale_to_integers(const coopt::Matrix<double>& costs,
                                                    coopt::Width widest = coopt::Width::int3072);

}  // namespace model

#endif
