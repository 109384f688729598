// The route chooser at the edges of each arithmetic's limits, for both
// holders, and the fall from the 64-bit scaling to doubles.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exact_limits.h"
#include "route_plan.h"

namespace {

using coopt::CostFacts;
using coopt::Holding;
using coopt::Route;

// Both limits and the values one past them, such as 2^48 + 1, are whole numbers below 2^53, so a
// double holds each exactly and a case one past a limit really differs from the case at it.
constexpr double TWO_25 = 33554432.0;           // LARGEST_INT32_COST
constexpr double TWO_48 = 281474976710656.0;    // INTEGERS_EXACT_IN_DOUBLES

// The defaults describe a plain problem: three rows, no forbidden cells, scaling possible. An
// empty places stands for costs on no decimal grid; least and greatest are in the costs' own
// units, before any scaling by the places.
CostFacts facts(std::optional<int> places, double least, double greatest, int rows = 3,
                bool forbidden = false, bool scalable = true) {
  CostFacts f;
  f.places = places;
  f.least = least;
  f.greatest = greatest;
  f.rows = rows;
  f.any_forbidden = forbidden;
  f.scalable = scalable;
  return f;
}

TEST(RoutePlan, EachArithmeticUpToItsLimit) {
  // Ties the local constants to the header's at compile time: if a limit moved, the cases below
  // would no longer sit on its edge, and the build stops here instead.
  static_assert(coopt::LARGEST_INT32_COST == TWO_25 && coopt::INTEGERS_EXACT_IN_DOUBLES == TWO_48);
  struct Case {
    std::string name;
    CostFacts facts;
    Route copied;    // Holding::copy (the drop-in)
    Route in_place;  // Holding::in_place (talquin --fast)
  };
  // With 2 places, 335544.32 is 33554432 hundredths, exactly 2^25, and 335544.33 is one more. That
  // second case is the only one where the two holders part. For a forbidden cell the row count
  // matters too: 2 rows at 2^23 give 2 * 2^23 + 2^23 + 1 = 25165825, still within 2^25.
  const std::vector<Case> cases = {
      {"integers at 2^25", facts(0, 0, TWO_25), Route::int32, Route::int32},
      {"integers past 2^25", facts(0, 0, TWO_25 + 1), Route::grid_in_doubles, Route::grid_in_doubles},
      {"a least of -2^25", facts(0, -TWO_25, 5), Route::int32, Route::int32},
      {"a least below -2^25", facts(0, -TWO_25 - 1, 5), Route::grid_in_doubles, Route::grid_in_doubles},
      {"decimals with N at 2^25", facts(2, 0, 335544.32), Route::int32, Route::int32},
      {"decimals with N past 2^25", facts(2, 0, 335544.33), Route::grid_in_doubles, Route::int64},
      {"integers at 2^48", facts(0, 0, TWO_48), Route::grid_in_doubles, Route::grid_in_doubles},
      {"integers past 2^48", facts(0, 0, TWO_48 + 1), Route::int64, Route::int64},
      {"no grid", facts(std::nullopt, 0, 1), Route::int64, Route::int64},
      {"no grid, no scaling", facts(std::nullopt, 0, 1, 3, false, false), Route::doubles,
       Route::doubles},
      {"past 2^48, no scaling", facts(0, 0, TWO_48 + 1, 3, false, false), Route::doubles,
       Route::doubles},
      // The price of a forbidden cell, 4 * 2^23 + 2^23 + 1, passes 2^25;
      // 10 * 2^45 + 2^45 + 1 passes 2^48.
      {"forbidden, priced within 2^25", facts(0, 0, 1 << 23, 2, true), Route::int32, Route::int32},
      {"forbidden, priced past 2^25", facts(0, 0, 1 << 23, 4, true), Route::grid_in_doubles,
       Route::grid_in_doubles},
      {"forbidden, priced past 2^48", facts(0, 0, TWO_48 / 8, 10, true), Route::int64, Route::int64},
      {"the same without the forbidden cells", facts(0, 0, TWO_48 / 8, 10), Route::grid_in_doubles,
       Route::grid_in_doubles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coopt::plan_route(c.facts, Holding::copy), c.copied);
    EXPECT_EQ(coopt::plan_route(c.facts, Holding::in_place), c.in_place);
  }
}

// Records the route it was solved on; its 64-bit scaling refuses when told.
struct RecordingHolder {
  bool scaling_refuses = false;
  std::vector<std::string> calls;
  std::string in_int32() { return record("int32"); }
  std::string on_grid_in_doubles() { return record("grid"); }
  // The attempt is recorded before the refusal, so a refused scaling still shows in calls; the
  // empty optional is what sends solve_on_route on to doubles.
  std::optional<std::string> in_int64() {
    record("int64");
    if (scaling_refuses) return std::nullopt;
    return "int64";
  }
  std::string in_doubles() { return record("doubles"); }
  std::string record(const std::string& name) {
    calls.push_back(name);
    return name;
  }
};

TEST(RoutePlan, SolvesOnThePlannedRouteAndFallsFromTheScalingToDoubles) {
  struct Case {
    Route route;
    bool scaling_refuses;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {Route::int32, false, {"int32"}},
      {Route::grid_in_doubles, false, {"grid"}},
      {Route::int64, false, {"int64"}},
      {Route::int64, true, {"int64", "doubles"}},
      {Route::doubles, false, {"doubles"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.route));
    // A fresh holder for each case, since calls only grows.
    RecordingHolder holder;
    holder.scaling_refuses = c.scaling_refuses;
    const std::string solved = coopt::solve_on_route(c.route, holder);
    // Comparing the whole list checks the order and also that no further route was tried.
    EXPECT_EQ(holder.calls, c.calls);
    // The answer must come from the last route tried: after a refusal, "doubles" and not "int64".
    EXPECT_EQ(solved, c.calls.back());
  }
}

}  // namespace
