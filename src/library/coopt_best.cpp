// The public face's k best assignments: the costs scaled to exact integers,
// the search of best_assignments.h, and each total written back in the
// costs' own units, exactly in decimal and as the nearest double.
#include <new>
#include <stdexcept>

#include "best_assignments.h"
#include "coopt.h"
#include "exact_costs.h"
#include "file_costs.h"
#include "memory_room.h"
#include "solution_check.h"

namespace coopt {

std::vector<RankedAssignment> best_assignments(const Matrix<double>& costs, std::size_t k,
                                               std::optional<double> within,
                                               const std::atomic<bool>* stop) {
  return best_assignments(costs, BinaryCells{}, k, within, stop);
}

std::vector<RankedAssignment> best_assignments(const Matrix<double>& costs, const BinaryCells& binary_cells,
                                               std::size_t k, std::optional<double> within,
                                               const std::atomic<bool>* stop) {
  const CostsCheck check = check_costs(costs);
  if (check.status != CostsStatus::fits) {
    throw std::invalid_argument(costs_message(check, "cost matrix", true));
  }
  if (within && !checked_within(*within)) throw std::invalid_argument(within_message());
  // every finite cost scales
  const std::optional<ScaledCosts> scaled = scale_to_integers(costs, Width::int3072, binary_cells);
  const ScaledBest best = best_scaled_assignments(*scaled, k, within, stop, {}, memory_room);
  if (best.status == SolveStatus::stopped) throw Stopped();
  if (best.out_of_memory) throw std::bad_alloc();
  std::vector<RankedAssignment> ranked(best.alignments.size());
  for (std::size_t r = 0; r < ranked.size(); r++) {
    ranked[r].alignment = best.alignments[r];
    ranked[r].exact_cost = best.totals[r];
    ranked[r].exact_gap = best.gaps[r];
    ranked[r].cost = best.nearest_totals[r];
  }
  return ranked;
}

}  // namespace coopt
