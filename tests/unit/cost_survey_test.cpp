// The survey's vector code against the plain rule, value by value: the
// places of the decimal grid (on_decimal_grid), the bounds and the flags;
// and the scaled copy against the nearest integers, and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cost_survey.h"

namespace {

// The fewest places putting every finite value on its grid, by the plain
// rule; none where the largest value then reaches 10^15.
std::optional<int> plain_places(const std::vector<double>& values) {
  double largest = 0.0;
  for (const double x : values) largest = std::isfinite(x) ? std::max(largest, std::fabs(x)) : largest;
  for (int k = 0; k <= coopt::MOST_DECIMAL_PLACES; k++) {
    bool all = true;
    for (const double x : values) {
      all = all && (!std::isfinite(x) || coopt::on_decimal_grid(x, k));
    }
    if (all) return largest * coopt::POWERS_OF_10[k] < 1e15 ? std::optional<int>(k) : std::nullopt;
  }
  return std::nullopt;
}

// Values near the edges of the grid test: decimals of k places and their
// neighbours one ulp away, powers of two, values near 1e15 / 10^k and
// 2^-900, zeros of both signs.
double tricky(std::mt19937_64& random, int k) {
  const double decimal =
      static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) /
      coopt::POWERS_OF_10[k];
  switch (random() % 8) {
    case 0: return std::nextafter(decimal, HUGE_VAL);
    case 1: return std::nextafter(decimal, -HUGE_VAL);
    case 2: return std::ldexp(1.0, static_cast<int>(random() % 60) - 30);
    case 3: return (1e15 - static_cast<double>(random() % 3)) / coopt::POWERS_OF_10[k];
    case 4:
      return std::ldexp(static_cast<double>(random() % 1000), -900 - static_cast<int>(random() % 60));
    case 5: return random() % 2 ? 0.0 : -0.0;
    default: return decimal;
  }
}

TEST(CostSurvey, VectorPassAgreesWithThePlainRule) {
  std::mt19937_64 random(41);
  for (int trial = 0; trial < 3000; trial++) {
    const int k = static_cast<int>(random() % 16);
    const std::size_t count = 1 + random() % 40;
    std::vector<double> values(count);
    for (double& x : values) {
      x = trial % 3 == 0
              ? tricky(random, k)
              : static_cast<double>(static_cast<std::int64_t>(random() % 20001) - 10000) /
                    coopt::POWERS_OF_10[k];
    }
    if (trial % 5 == 0) values[random() % count] = tricky(random, static_cast<int>(random() % 16));
    if (trial % 7 == 0) values[random() % count] = HUGE_VAL;
    if (trial % 11 == 0) values[random() % count] = -HUGE_VAL;
    if (trial % 13 == 0) values[random() % count] = std::numeric_limits<double>::quiet_NaN();
    SCOPED_TRACE("trial " + std::to_string(trial));
    coopt::CostSurvey survey;
    survey.add(values.data(), count);
    EXPECT_EQ(survey.places(), plain_places(values));
    double least = HUGE_VAL;
    double greatest = -HUGE_VAL;
    bool nan = false, positive = false, negative = false;
    for (const double x : values) {
      if (std::isfinite(x)) {
        least = std::min(least, x);
        greatest = std::max(greatest, x);
      }
      nan = nan || std::isnan(x);
      positive = positive || x == HUGE_VAL;
      negative = negative || x == -HUGE_VAL;
    }
    EXPECT_EQ(survey.any_nan, nan);
    EXPECT_EQ(survey.any_positive_infinity, positive);
    EXPECT_EQ(survey.any_negative_infinity, negative);
    if (least <= greatest) {
      EXPECT_EQ(survey.least(), least);
      EXPECT_EQ(survey.greatest(), greatest);
    } else {
      EXPECT_FALSE(survey.any_finite());
    }
  }
}

TEST(CostSurvey, ScaledCopyHoldsTheNearestIntegers) {
  std::mt19937_64 random(43);
  for (const std::size_t count : {1u, 7u, 8u, 9u, 100u}) {
    std::vector<double> values(count);
    for (double& x : values) {
      x = static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) / 100.0;
    }
    values[0] = HUGE_VAL;
    std::vector<std::int32_t> scaled(count);
    coopt::scale_to_int32(values.data(), count, 100.0, 77, scaled.data());
    EXPECT_EQ(scaled[0], 77);
    for (std::size_t k = 1; k < count; k++) {
      EXPECT_EQ(scaled[k], static_cast<std::int32_t>(std::llround(values[k] * 100.0))) << k;
    }
    // A guessed copy made while surveying, beside the survey's findings.
    values[0] = -3.25;
    coopt::CostSurvey survey;
    std::vector<std::int32_t> guessed(count);
    survey.add_scaled(values.data(), count, 100.0, guessed.data());
    EXPECT_EQ(survey.places(), std::optional<int>(2));
    coopt::scale_to_int32(values.data(), count, 100.0, 0, scaled.data());
    EXPECT_EQ(guessed, scaled);
    // In place: the integers take the first half of the doubles' bytes.
    std::vector<double> row = values;
    coopt::scale_to_int32(row.data(), count, 100.0, 0, reinterpret_cast<std::int32_t*>(row.data()));
    for (std::size_t k = 0; k < count; k++) {
      std::int32_t n;
      std::memcpy(&n, reinterpret_cast<const char*>(row.data()) + 4 * k, sizeof n);
      EXPECT_EQ(n, scaled[k]) << k;
    }
    // And back, in place over those integers: (N - u - v) / 10^2, and
    // with divisor 1 the differences themselves.
    std::vector<std::int32_t> v(count);
    for (std::int32_t& price : v) price = -static_cast<std::int32_t>(random() % 5000);
    for (const double divisor : {100.0, 1.0}) {
      std::vector<double> back = row;
      coopt::int32_differences_to_doubles(reinterpret_cast<const std::int32_t*>(back.data()), 12,
                                          v.data(), count, divisor, back.data());
      for (std::size_t k = 0; k < count; k++) {
        EXPECT_EQ(back[k], static_cast<double>(scaled[k] - 12 - v[k]) / divisor) << k;
      }
    }
  }
}

}  // namespace
