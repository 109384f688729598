/*
 * Tests the extreme scaled costs, and the forbidden price built from them, against each route's
 * limit, narrowest first.
 */
#include "route_plan.h"

#include <algorithm>

#include "cost_survey.h"
#include "exact_limits.h"

namespace coopt {

Route plan_route(const CostFacts& facts, Holding holding) {
  if (facts.places) {
    const double factor = POWERS_OF_10[*facts.places];
    // The product can miss its integer by a rounding: 0.29 * 100 gives 28.999999999999996, taken
    // to 29.
    const double least = nearest_integer(facts.least * factor);
    const double greatest = nearest_integer(facts.greatest * factor);
    // With 3 rows and N from 0 to 10, this is 41.
    const double big = facts.any_forbidden ? forbidden_price(facts.rows, least, greatest) : 0.0;
    if (std::max({-least, greatest, big}) <= LARGEST_INT32_COST) return Route::int32;
    const bool held = holding == Holding::copy || *facts.places == 0;
    if (held && std::max(-least, greatest) <= INTEGERS_EXACT_IN_DOUBLES &&
        (!facts.any_forbidden || big <= INTEGERS_EXACT_IN_DOUBLES)) {
      return Route::grid_in_doubles;
    }
  }
  return facts.scalable ? Route::int64 : Route::doubles;
}

}  // namespace coopt
