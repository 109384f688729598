// The library's entry points for costs read from a file, which carry beside
// the matrix the cells that stand for their binary value (decimal_rule.h:
// texts of more than 15 significant digits). The public face's forms take
// doubles from memory: they are these with no cell marked.
#ifndef COOPT_FILE_COSTS_H
#define COOPT_FILE_COSTS_H

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

#include "coopt.h"
#include "decimal_rule.h"

namespace coopt {

// best_assignments of coopt.h.
std::vector<RankedAssignment> best_assignments(const Matrix<double>& costs, const BinaryCells& binary_cells,
                                               std::size_t k, std::optional<double> within = std::nullopt,
                                               const std::atomic<bool>* stop = nullptr);

}  // namespace coopt

#endif
