// Powers of ten and of five that the number reader, the fixed-point writer
// and the exact scaling of costs share, built at compile time.
//
//   POWERS_OF_10[k]        10^k as a double, k = 0..22 (all exact)
//   POWERS_OF_10_U64.value[k]   10^k, k = 0..19 (all below 2^64)
//   POWERS_OF_5.value[k]   5^k, k = 0..55 (all below 2^128; k <= 27 below 2^64)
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

}  // namespace coopt

#endif
