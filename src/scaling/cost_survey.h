// One read-only pass over double costs telling what a solve needs to know
// before it picks its arithmetic, and the copy into 32-bit integers it may
// then pick.
//
// Contract
//   CostSurvey::add(values, count) takes any doubles (NaN and infinities
//   too) and may be called once per row (or per part, the parts' surveys
//   merged after); afterwards:
//     - any_nan, any_positive_infinity, any_negative_infinity say what it
//       met besides finite values; least and greatest bound the finite
//       ones (any_finite false: none met, both 0);
//     - places is the fewest decimal places k <= 15 such that every finite
//       value x is on_decimal_grid(x, k), or nullopt when none is.
//   on_decimal_grid(x, k): N = x * 10^k, rounded to the nearest integer,
//   is below 10^15 in magnitude and N / 10^k rounds back to x. That N / 10^k
//   is then the one decimal of at most 15 significant digits rounding to x,
//   the exact value exact_costs.h gives x (0.1 stands for one tenth), so
//   solving N exactly solves the costs exactly.
//   add_scaled(values, count, factor, to) is add() that also writes
//   to[k] = the integer nearest values[k] * factor, or UNSCALED where that
//   product is not finite or passes the int32 range: one pass where a
//   caller that guesses the grid (from a first row, say) would make two.
//   scale_to_int32(from, count, factor, forbidden, to): to[k] = the integer
//   nearest from[k] * factor, or `forbidden` where that product is +inf;
//   the caller makes sure every other product is within the int32 range.
//   to may be from's own bytes (a row turned into its integers in place):
//   each write lands on bytes already read.
//   Both use AVX-512 where the processor has it, else AVX2 with FMA; the
//   results are the same.
//
// Example
//   CostSurvey s;
//   const double costs[] = {0.25, 3, 1.5};
//   s.add(costs, 3);                       // s.places == 2, least 0.25, greatest 3
//   std::int32_t scaled[3];
//   scale_to_int32(costs, 3, 100.0, 0, scaled);   // {25, 300, 150}
#ifndef COOPT_COST_SURVEY_H
#define COOPT_COST_SURVEY_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "number_tables.h"

namespace coopt {

// POWERS_OF_10 (number_tables.h) holds 10^0 .. 10^MOST_DECIMAL_PLACES.
constexpr int MOST_DECIMAL_PLACES = 15;

// y rounded to the nearest integer (ties to even), for |y| < 2^52: adding
// and taking away 2^52 (of y's sign) leaves no fraction bits.
double nearest_integer(double y);
// The same, inline, for a loop that rounds every cell of a small matrix
// (the call cost a sixth of a 50 x 20 solve). A product passed as y is
// rounded before the sum: the build forbids fusing them (CMakeLists.txt).
inline double nearest_integer_inline(double y) {
  const double shift = __builtin_copysign(4503599627370496.0, y);
  return (y + shift) - shift;
}

bool on_decimal_grid(double x, int places);

constexpr std::int32_t UNSCALED = -2147483647 - 1;

class CostSurvey {
 public:
  void add(const double* values, std::size_t count);
  void add_scaled(const double* values, std::size_t count, double factor, std::int32_t* to);
  // What other found besides: as if its values had been added here.
  void merge(const CostSurvey& other);

  bool any_nan = false;
  bool any_positive_infinity = false;
  bool any_negative_infinity = false;
  bool any_finite() const { return least_ <= greatest_; }
  double least() const { return any_finite() ? least_ : 0.0; }
  double greatest() const { return any_finite() ? greatest_ : 0.0; }
  std::optional<int> places() const {
    if (places_ > MOST_DECIMAL_PLACES) return std::nullopt;
    const double largest = any_finite() ? (greatest_ > -least_ ? greatest_ : -least_) : 0.0;
    if (!(largest * POWERS_OF_10[places_] < 1e15)) return std::nullopt;
    return places_;
  }

 private:
  void add_plain(const double* values, std::size_t count);
  void add_wide(const double* values, std::size_t count, double factor, std::int32_t* to);
  void add_narrow(const double* values, std::size_t count, double factor, std::int32_t* to);
  // Raises places_ until x is on its grid (beyond 15: no grid).
  void fit_grid(double x);

  double least_ = __builtin_huge_val();
  double greatest_ = -__builtin_huge_val();
  int places_ = 0;
};

void scale_to_int32(const double* from, std::size_t count, double factor, std::int32_t forbidden,
                    std::int32_t* to);
// The way back: out[j] = double(n[j] - u - v[j]) / divisor (correctly
// rounded; divisor a power of ten, 1 for integers) for j = 0..count-1, the
// int32 differences exact (the caller's bound). out may be n's own bytes,
// as in place of the doubles scale_to_int32 read (each write lands on
// integers already read).
void int32_differences_to_doubles(const std::int32_t* n, std::int32_t u, const std::int32_t* v,
                                  std::size_t count, double divisor, double* out);

// Every `from` in values[0..count) becomes `to`.
void replace_int32(std::int32_t* values, std::size_t count, std::int32_t from, std::int32_t to);

}  // namespace coopt

#endif
