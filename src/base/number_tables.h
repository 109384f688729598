// Powers of ten and of five that the number reader, the fixed-point writer
// and the exact scaling of costs share, built at compile time.
//
//   POWERS_OF_10[k]        10^k as a double, k = 0..22 (all exact)
//   POWERS_OF_10_U64.value[k]   10^k, k = 0..19 (all below 2^64)
//   POWERS_OF_5.value[k]   5^k, k = 0..55 (all below 2^128; k <= 27 below 2^64)
//   INVERSES_OF_5          5^-k modulo 2^64 and UINT64_MAX / 5^k, k = 0..27
#ifndef COOPT_NUMBER_TABLES_H
#define COOPT_NUMBER_TABLES_H

#include <cstdint>

namespace coopt {

// Exact in a double: 10^k = 5^k * 2^k and 5^22 < 2^53.
inline constexpr double POWERS_OF_10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

struct PowersOf10U64 {
  std::uint64_t value[20];
  constexpr PowersOf10U64() : value() {
    value[0] = 1;
    for (int k = 1; k < 20; k++) value[k] = value[k - 1] * 10;
  }
};
inline constexpr PowersOf10U64 POWERS_OF_10_U64;

// The last power of 5 below 2^64.
inline constexpr int LAST_POWER_OF_5_IN_64_BITS = 27;

struct PowersOf5 {
  unsigned __int128 value[56];
  constexpr PowersOf5() : value() {
    value[0] = 1;
    for (int k = 1; k < 56; k++) value[k] = value[k - 1] * 5;
  }
};
inline constexpr PowersOf5 POWERS_OF_5;

static_assert(POWERS_OF_5.value[LAST_POWER_OF_5_IN_64_BITS] < (unsigned __int128){1} << 64 &&
              POWERS_OF_5.value[LAST_POWER_OF_5_IN_64_BITS + 1] >= (unsigned __int128){1} << 64);

// For the powers of 5 below 2^64 (k = 0 .. 27): inverse[k], the inverse of
// 5^k modulo 2^64, and limit[k] = UINT64_MAX / 5^k. A multiple m of 5^k
// times inverse[k] is m / 5^k; any other m gives more than limit[k]. So
// powers of 5 are tested for and divided out without a division.
struct InversesOf5 {
  std::uint64_t inverse[LAST_POWER_OF_5_IN_64_BITS + 1];
  std::uint64_t limit[LAST_POWER_OF_5_IN_64_BITS + 1];
  constexpr InversesOf5() : inverse(), limit() {
    std::uint64_t inverse_of_5 = 5;  // Newton's iteration doubles the correct low bits
    for (int k = 0; k < 5; k++) inverse_of_5 *= 2 - 5 * inverse_of_5;
    inverse[0] = 1;
    limit[0] = ~std::uint64_t{0};
    for (int k = 1; k <= LAST_POWER_OF_5_IN_64_BITS; k++) {
      inverse[k] = inverse[k - 1] * inverse_of_5;
      limit[k] = ~std::uint64_t{0} / static_cast<std::uint64_t>(POWERS_OF_5.value[k]);
    }
  }
};
inline constexpr InversesOf5 INVERSES_OF_5;
static_assert(INVERSES_OF_5.inverse[1] * 5 == 1 &&
              INVERSES_OF_5.inverse[LAST_POWER_OF_5_IN_64_BITS] *
                      static_cast<std::uint64_t>(POWERS_OF_5.value[LAST_POWER_OF_5_IN_64_BITS]) ==
                  1);

}  // namespace coopt

#endif
