// The reference model of the exact scaling: each cost's exact value found
// one cell at a time (production's exact_value, or the double's binary
// value for a marked cell), the least common scale from those values, and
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

std::optional<coopt::ScaledCosts> scale_to_integers(const coopt::Matrix<double>& costs,
                                                    coopt::Width widest = coopt::Width::int3072,
                                                    const coopt::BinaryCells& marked = {});

}  // namespace model

#endif
