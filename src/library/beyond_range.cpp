/*
 * Divides the costs by one shared power of two in a copy, so the caller's array stays untouched,
 * and lets linear_sum_assignment solve that copy.
 */
#include "beyond_range.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace coopt {

LinearAssignment linear_sum_assignment_beyond_range(const double* costs, int rows, int columns,
                                                    bool maximize, const std::atomic<bool>* stop) {
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  double largest = 0.0;
  for (std::size_t k = 0; k < count; k++) {
    // An infinity counted here would leave no finite shift to find.
    if (std::isfinite(costs[k])) largest = std::fmax(largest, std::fabs(costs[k]));
  }
  // The least shift with largest * 2^-shift <= LARGEST_COST.
  int shift = std::ilogb(largest / LARGEST_COST);
  while (std::ldexp(largest, -shift) > LARGEST_COST) shift++;
  // With largest at 5 * LARGEST_COST, ilogb gives 2, 5/4 is still too large, and the loop ends at
  // 3.
  std::vector<double> scaled(count);
  for (std::size_t k = 0; k < count; k++) scaled[k] = std::ldexp(costs[k], -shift);
  return linear_sum_assignment(scaled.data(), rows, columns, maximize, stop);
}

}  // namespace coopt
