// The wide integers against __int128 where both hold the values, across
// the limbs' carries; big naturals and exact decimal text against values
// worked out by hand; the inline nearest double of a 128-bit integer
// against the language's conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "big_natural.h"
#include "exact_costs.h"
#include "nearest_double.h"
#include "support/int128_text.h"
#include "wide_integer.h"

namespace {

using coopt::Int256;
using coopt::Int3072;

// x as a 256-bit integer's low 128 bits, when it fits them.
__int128 low_128(const Int256& x) {
  // The join is done unsigned so that a high limb with its top bit set shifts without signed
  // overflow; the cast back then restores the sign, so limbs of all ones give -1. The limbs above
  // these two are ignored, so a wrong upper half would go unseen here.
  return static_cast<__int128>((static_cast<unsigned __int128>(x.limb(1)) << 64) | x.limb(0));
}

TEST(WideInteger, AgreesWithInt128OnSumsDifferencesAndComparisons) {
  std::mt19937_64 random(7);
  const __int128 edge = static_cast<__int128>(1) << 120;
  const std::vector<__int128> specials = {0, 1, -1, edge, -edge, std::numeric_limits<std::int64_t>::max(),
                                          std::numeric_limits<std::int64_t>::min(),
                                          static_cast<__int128>(UINT64_MAX), -static_cast<__int128>(UINT64_MAX)};
  const auto draw = [&](int k) -> __int128 {
    if (k < static_cast<int>(specials.size())) return specials[static_cast<std::size_t>(k)];
    // 56 random bits above 64 more keep the magnitude below 2^120. Sums stay below 2^121 and -3 *
    // a below 2^122, so the __int128 side never overflows and can serve as the reference.
    const __int128 magnitude =
        static_cast<__int128>((static_cast<unsigned __int128>(random() >> 8) << 64) | random());
    return random() % 2 == 0 ? magnitude : -magnitude;
  };
  for (int trial = 0; trial < 20000; trial++) {
    const __int128 a = draw(trial % 40);
    // The two indices run through all 1600 pairs of k, of which 0 to 8 pick a special and the rest
    // draw at random. Trial 47 gives k = 7 and k = 1, that is UINT64_MAX + 1, whose carry leaves
    // limb 0.
    const __int128 b = draw((trial / 40) % 40);
    const Int256 x(a);
    const Int256 y(b);
    ASSERT_EQ(text(low_128(x + y)), text(a + b)) << text(a) << " + " << text(b);
    ASSERT_EQ(text(low_128(x - y)), text(a - b)) << text(a) << " - " << text(b);
    ASSERT_EQ(text(low_128(-x)), text(-a));
    // This reads the sign of the full 256 bits, which low_128 drops.
    ASSERT_EQ((x + y).negative(), a + b < 0);
    ASSERT_EQ(x < y, a < b) << text(a) << " < " << text(b);
    ASSERT_EQ(x <= y, a <= b);
    ASSERT_EQ(x == y, a == b);
    ASSERT_EQ(text(low_128(-3 * x)), text(-3 * a));
  }
}

// The solvers compare against sentinels at both ends of the range, where
// a - b overflows.
TEST(WideInteger, ComparesAcrossTheWholeRange) {
  // 2^255 is one past the highest value, so the lowest, -2^255, is reached from 2^254 by a factor
  // of -2. Negating lowest + 1 then gives 2^255 - 1.
  const Int256 lowest = -2 * coopt::power_of_two<Int256>(254);
  const Int256 highest = -(lowest + Int256(1));
  for (const __int128 x : {__int128{0}, __int128{-5}, __int128{7}, -(static_cast<__int128>(1) << 126)}) {
    EXPECT_TRUE(lowest < Int256(x));
    EXPECT_TRUE(Int256(x) < highest);
    // Here highest - (-5) would be 2^255 + 4, which wraps to a negative number, so a comparison by
    // the sign of the difference would fail.
    EXPECT_FALSE(highest < Int256(x));
    EXPECT_FALSE(Int256(x) < lowest);
  }
  EXPECT_TRUE(lowest < highest);
  EXPECT_FALSE(highest <= lowest);
}

TEST(WideInteger, CarriesAndBorrowsCrossEveryLimb) {
  // 3000 = 46 * 64 + 56, so the single set bit is bit 56 of limb 46. Subtracting one has to borrow
  // through the 46 zero limbs below it, and adding it back carries through them again.
  Int3072 top = coopt::power_of_two<Int3072>(3000);
  const Int3072 one(1);
  EXPECT_TRUE(top - one < top);
  EXPECT_TRUE((top - one) + one == top);
  EXPECT_TRUE(-top < Int3072(0));
  EXPECT_TRUE(-top + top == Int3072(0));
  Int3072 all_ones = top - one;  // 3000 one bits
  for (int k = 0; k < 46; k++) EXPECT_EQ(all_ones.limb(k), UINT64_MAX) << "limb " << k;
  EXPECT_EQ(all_ones.limb(46), (std::uint64_t{1} << (3000 - 46 * 64)) - 1);
  EXPECT_EQ(all_ones.limb(47), 0u);
  Int3072 shifted(5);
  coopt::shift_left_in_place(shifted, 2000);
  coopt::multiply_in_place(shifted, 3);
  EXPECT_TRUE(shifted == coopt::power_of_two<Int3072>(2000) * 15);
}

// Every length from 0 to 127 bits, both signs, and the cases the rounding
// turns on: exactly half an ulp (ties to even, either way), half an ulp
// with a bit set far below it (the folded bits), just under half.
TEST(NearestDouble, EqualsTheLanguagesConversion) {
  std::mt19937_64 random(3);
  const auto draw = [&](int length) {
    if (length == 0) return static_cast<unsigned __int128>(0);
    const unsigned __int128 bits = (static_cast<unsigned __int128>(random()) << 64) | random();
    const unsigned __int128 top = static_cast<unsigned __int128>(1) << (length - 1);
    return (bits & (top - 1)) | top;
  };
  for (int length = 0; length <= 127; length++) {
    for (int trial = 0; trial < 200; trial++) {
      unsigned __int128 m = draw(length);
      if (length > 54 && trial % 4 != 0) {
        const int kept = length - 53;  // bits below the double's last
        m &= ~((static_cast<unsigned __int128>(1) << kept) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (kept - 1);
        if (trial % 4 == 1) m |= half;                  // a tie
        if (trial % 4 == 2) m |= half | 1;              // just above it
        if (trial % 4 == 3) m |= half - 1;              // just under it
      }
      for (const bool negative : {false, true}) {
        const __int128 x = negative ? -static_cast<__int128>(m) : static_cast<__int128>(m);
        EXPECT_EQ(coopt::nearest_double(x), static_cast<double>(x))
            << "length " << length << " trial " << trial << (negative ? " negative" : "");
      }
    }
  }
  const __int128 greatest = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
  EXPECT_EQ(coopt::nearest_double(greatest), static_cast<double>(greatest));
  EXPECT_EQ(coopt::nearest_double(-greatest - 1), static_cast<double>(-greatest - 1));
}

TEST(BigNatural, DecimalDigitsOfPowersAndProducts) {
  coopt::BigNatural x(1);
  // 5^31 is wider than 64 bits, so the product must spill past one word. With the shift by 3 it
  // equals 5^28 * 1000, hence the three closing zeros.
  x.multiply_by_power_of_5(31);
  x.shift_left(3);
  EXPECT_EQ(x.decimal(), "37252902984619140625000");
  coopt::BigNatural two_to_200(1);
  two_to_200.shift_left(200);
  EXPECT_EQ(two_to_200.decimal(),
            "1606938044258990275541962092341162602522202993782792835301376");
  EXPECT_EQ(two_to_200.bit_length(), 201);
  coopt::BigNatural ten_to_19(10000000000000000000ULL);
  EXPECT_EQ(ten_to_19.decimal(), "10000000000000000000");
  coopt::BigNatural sum = two_to_200;
  sum.add(coopt::BigNatural(1));
  // The difference is far shorter than its operands, so the emptied high part must not show up as
  // leading zeros.
  sum.subtract(two_to_200);
  EXPECT_EQ(sum.decimal(), "1");
  EXPECT_EQ(coopt::BigNatural().decimal(), "0");
  EXPECT_EQ(coopt::compare(two_to_200, ten_to_19), 1);
}

// scaled / (10^decimal_exponent * 2^binary_exponent), written exactly.
TEST(ExactText, DecimalTextAndNearestDouble) {
  struct Case {
    __int128 scaled;
    int decimal_exponent;
    int binary_exponent;
    const char* text;
  };
  // Negative exponents multiply: {7, 2, -1} is 7 / 100 * 2 = 0.14. Trailing zeros are dropped, as
  // in 30 / 10 = "3", and zero is plain "0" whatever the exponents.
  const std::vector<Case> cases = {
      {1, 1, 0, "0.1"},      {-25, 2, 0, "-0.25"},   {3, 0, 0, "3"},         {0, 5, 3, "0"},
      {1, 0, 3, "0.125"},    {5, -2, 0, "500"},      {1, 0, -3, "8"},        {7, 2, -1, "0.14"},
      {30, 1, 0, "3"},       {1, 3, 1, "0.0005"},    {-1, 20, 0, "-0.00000000000000000001"},
      {12345678901234567, 0, 60, "0.010708169508421578296208931391220176010392606258392333984375"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coopt::decimal_text(c.scaled, c.decimal_exponent, c.binary_exponent), c.text)
        << text(c.scaled) << " / 10^" << c.decimal_exponent << " / 2^" << c.binary_exponent;
    EXPECT_EQ(coopt::decimal_text(Int256(c.scaled), c.decimal_exponent, c.binary_exponent), c.text);
    // strtod reads the exact decimal text, so the expected value is rounded only once; the doubles
    // must match exactly.
    EXPECT_EQ(coopt::nearest_double(c.scaled, c.decimal_exponent, c.binary_exponent),
              std::strtod(c.text, nullptr));
  }
  // The quick roads agree with the text's on values near every edge.
  for (const __int128 x : {__int128{1}, __int128{-7}, (__int128{1} << 53) - 1, __int128{1} << 53,
                           (__int128{1} << 100) + 12345, -(__int128{1} << 90) - 1}) {
    // 10^22 is the largest power of ten a double holds exactly, so 22 and 23 lie on either side of
    // that limit. A binary exponent of 1100 takes 1 below the smallest subnormal, to zero, and
    // 2^53 to the subnormal 2^-1047; -900 keeps even 2^100 finite, near 2^1000.
    for (const auto& [d, b] : std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {-5, 0}, {22, 0}, {0, 60},
                                                                {0, 1100}, {0, -900}, {23, 0}, {2, 3}}) {
      EXPECT_EQ(coopt::nearest_double(x, d, b),
                std::strtod(coopt::decimal_text(x, d, b).c_str(), nullptr))
          << text(x) << " / 10^" << d << " / 2^" << b;
    }
  }
  // 0.1 + 0.2 as decimals is 0.3 exactly; its nearest double is 0.3's.
  EXPECT_EQ(coopt::nearest_double(std::int64_t{3}, 1, 0), 0.3);
  // Past 128 bits: 10^40 + 1 tenths.
  Int256 big = coopt::power_of_two<Int256>(0);
  // Starting from 2^0 = 1, forty steps reach 10^40, which needs 133 bits.
  for (int k = 0; k < 40; k++) coopt::multiply_in_place(big, 10);
  EXPECT_EQ(coopt::decimal_text(big + Int256(1), 1, 0), "1000000000000000000000000000000000000000.1");
}

// The text a user reads: the shortest decimal that reads back as the
// nearest double of the exact value, without an exponent.
// A quotient by 5^d exactly halfway between two doubles rounds to the
// even one, and one unit above or below it to the nearer: the division's
// remainder (zero or not) decides, for every power of five it divides by.
TEST(ExactText, NearestDoubleOfQuotientsAtAndBesideTies) {
  std::mt19937_64 random(47);
  __int128 five = 1;
  for (int d = 1; d <= 27; d++) {
    five *= 5;
    for (int trial = 0; trial < 200; trial++) {
      // m odd of 54 bits: m / 2^(d + b) lies halfway between two doubles.
      const auto m = static_cast<__int128>((random() >> 10) | (std::uint64_t{1} << 53) | 1);
      const int b = static_cast<int>(random() % 40) - 20;
      for (const int offset : {0, 1, -1}) {
        const __int128 scaled = five * m + offset;
        const double exact = std::strtod(coopt::decimal_text(scaled, d, b).c_str(), nullptr);
        ASSERT_EQ(coopt::nearest_double(scaled, d, b), exact) << text(scaled) << " d " << d << " b " << b;
        ASSERT_EQ(coopt::nearest_double(-scaled, d, b), -exact) << text(scaled) << " d " << d << " b " << b;
      }
    }
  }
}

TEST(ExactText, RoundedDecimalTextIsTheShortestOfTheNearestDouble) {
  struct Case {
    __int128 scaled;
    int decimal_exponent;
    int binary_exponent;
    std::string text;
  };
  const std::vector<Case> cases = {
      {12, 2, 0, "0.12"},
      {-25, 2, 0, "-0.25"},
      {3, 0, 0, "3"},
      {0, 5, 3, "0"},
      {5, -20, 0, "500000000000000000000"},
      {15, 6, 0, "0.000015"},
      {1, 300, 0, "0." + std::string(299, '0') + "1"},
      {47483362231479504, 0, 0, "47483362231479500"},  // 15 digits read it back
      {12345678901234567, 0, 60, "0.01070816950842158"},
      {7, 0, 0, "7"},
      {1, 0, 1, "0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coopt::rounded_decimal_text(c.scaled, c.decimal_exponent, c.binary_exponent), c.text)
        << text(c.scaled) << " / 10^" << c.decimal_exponent << " / 2^" << c.binary_exponent;
    EXPECT_EQ(coopt::rounded_decimal_text(Int256(c.scaled), c.decimal_exponent, c.binary_exponent), c.text);
  }
  // On random values: it reads back as the nearest double, and no shorter
  // text does (one digit fewer, rounded, reads as another double).
  std::mt19937_64 random(31);
  for (int trial = 0; trial < 20000; trial++) {
    const auto x = static_cast<std::int64_t>(random() >> (random() % 60));
    const int d = static_cast<int>(random() % 40) - 10;
    const int b = static_cast<int>(random() % 80) - 20;
    const double nearest = coopt::nearest_double(x, d, b);
    const std::string written = coopt::rounded_decimal_text(x, d, b);
    ASSERT_EQ(written.find_first_of("eE"), std::string::npos) << written;
    ASSERT_EQ(std::strtod(written.c_str(), nullptr), nearest) << written;
    std::string digits;
    for (const char c : written) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    const std::size_t first = digits.find_first_not_of('0');
    const int significant =
        first == std::string::npos ? 0 : static_cast<int>(digits.find_last_not_of('0') - first + 1);
    ASSERT_LE(significant, 17) << written;
    if (significant > 1) {
      char shorter[64];
      std::snprintf(shorter, sizeof shorter, "%.*e", significant - 2, nearest);
      ASSERT_NE(std::strtod(shorter, nullptr), nearest) << written << " vs " << shorter;
    }
  }
}

}  // namespace
