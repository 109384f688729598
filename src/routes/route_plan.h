// The arithmetic a fast solve runs in, chosen once for talquin --fast and
// the scipy drop-in alike.
//
// Every route but the last is exact on the costs it takes:
//   int32            N = cost * 10^k (k: the fewest decimal places every
//                    cost has, 0 for integers) in 32-bit integers, when
//                    every N, the price of a forbidden cell included, is
//                    within LARGEST_INT32_COST: half the bytes of doubles
//                    for every path search to read;
//   grid_in_doubles  the same N held in doubles, exact while every N is
//                    within INTEGERS_EXACT_IN_DOUBLES. A holder that works
//                    on the costs' own cells (Holding::in_place: talquin
//                    writes its reduced costs over them) takes only
//                    integers this way; decimals go on to int64;
//   int64            exact_costs.h's scaling to 64-bit integers, tried
//                    when the costs may take it; what it refuses falls to
//   doubles          the costs as they are, certified to within rounding.
// plan_route gives the first route the costs' facts admit;
// solve_on_route runs it on a holder of the costs and falls from int64 to
// doubles when the scaling refuses.
#ifndef COOPT_ROUTE_PLAN_H
#define COOPT_ROUTE_PLAN_H

#include <optional>
#include <utility>

namespace coopt {

enum class Route { int32, grid_in_doubles, int64, doubles };

enum class Holding {
  in_place,  // doubles are the costs' own cells
  copy,      // the solve reads a copy it may fill with N
};

// What a survey of the costs (cost_survey.h) found, in the solver's
// orientation (rows <= columns) and sign (minimised).
struct CostFacts {
  std::optional<int> places;  // CostSurvey::places(); nullopt: none, or not surveyed
  double least = 0.0;         // of the finite costs
  double greatest = 0.0;
  bool any_forbidden = false;  // cells that may not be assigned, priced at forbidden_price
  int rows = 0;
  bool scalable = true;  // false: exact_costs.h is known to refuse the costs
};

Route plan_route(const CostFacts& facts, Holding holding);

// The price M of a forbidden cell, for n rows of finite costs within
// [least, greatest]: any assignment through k >= 1 forbidden cells costs
// at least M + (n - 1) least = n greatest + (greatest - least) + 1, more
// than every assignment that avoids them (at most n greatest), so an
// optimum uses one only when no assignment avoids them all. Exact in the
// integer types, and in doubles on integers within
// INTEGERS_EXACT_IN_DOUBLES.
template <class T>
T forbidden_price(int rows, T least, T greatest) {
  return T(rows) * (greatest - least) + greatest + T(1);
}

// Runs `route` on a holder of the costs, whose members in_int32(),
// on_grid_in_doubles(), in_int64() (an optional: empty when the scaling
// refuses) and in_doubles() each solve by one route and return the same
// type.
template <class Holder>
auto solve_on_route(Route route, Holder& holder) {
  switch (route) {
    case Route::int32:
      return holder.in_int32();
    case Route::grid_in_doubles:
      return holder.on_grid_in_doubles();
    case Route::int64:
      if (auto solved = holder.in_int64()) return std::move(*solved);
      break;
    case Route::doubles:
      break;
  }
  return holder.in_doubles();
}

}  // namespace coopt

#endif
