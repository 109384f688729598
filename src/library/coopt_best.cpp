// The public face's k best assignments: the costs scaled to exact integers,
// the search of best_assignments.h, and each total written back in the
// costs' own units, exactly in decimal and as the nearest double.
#include <cstdlib>
#include <stdexcept>

#include "best_assignments.h"
#include "coopt.h"
#include "exact_costs.h"
#include "scaled_decimal.h"

namespace coopt {

std::vector<RankedAssignment> best_assignments(const Matrix<double>& costs, std::size_t k,
                                               std::optional<double> within,
                                               const std::atomic<bool>* stop) {
  if (costs.m_rows < 1 || costs.m_columns < costs.m_rows) {
    throw std::invalid_argument(
        "best_assignments needs at least one row and no more rows than columns");
  }
  if (!costs_within_range(costs)) {
    throw std::invalid_argument("best_assignments needs finite costs within +-1e300");
  }
  if (within && !(*within >= 0.0)) {
    throw std::invalid_argument("best_assignments needs within >= 0");
  }
  const std::optional<ScaledCosts> scaled = scale_to_integers(costs);
  if (!scaled) {
    throw std::invalid_argument(
        "best_assignments: the costs span too wide a range for exact integers");
  }
  const ScaledBest best = best_scaled_assignments(*scaled, k, within, stop);
  if (best.status == SolveStatus::stopped) throw Stopped();
  std::vector<RankedAssignment> ranked(best.alignments.size());
  for (std::size_t r = 0; r < ranked.size(); r++) {
    ranked[r].alignment = best.alignments[r];
    ranked[r].exact_cost = unscaled_text(best.scaled_totals[r], scaled->decimal_exponent,
                                         scaled->binary_exponent);
    ranked[r].exact_gap = unscaled_text(best.scaled_gaps[r], scaled->decimal_exponent,
                                        scaled->binary_exponent);
    // strtod rounds the exact decimal to the nearest double.
    ranked[r].cost = std::strtod(ranked[r].exact_cost.c_str(), nullptr);
  }
  return ranked;
}

}  // namespace coopt
