// The double nearest a 128-bit integer, ties to even: the value
// static_cast<double> gives, without the library's conversion (a call
// of several dozen cycles, run once per arc while the regrets' tables
// are built).
//
//   const double d = coopt::nearest_double_of(__int128(1) << 100);
//
// How. Past 63 bits, the 63 leading bits are kept and every bit below
// them folded into the lowest one ("sticky"): that bit lies nine places
// below the last one a double keeps past its rounding bit, so the
// processor's rounding of those 63 bits to 53 decides as the full value
// would (a tie only when every dropped bit is zero). The power of two put
// back is exact (no 128-bit value comes near the doubles' range).
#ifndef COOPT_WIDE_TO_DOUBLE_H
#define COOPT_WIDE_TO_DOUBLE_H

#include <bit>
#include <cstdint>

namespace coopt {

inline double nearest_double_of(__int128 x) {
  const bool negative = x < 0;
  const unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(x) : static_cast<unsigned __int128>(x);
  double d;
  if ((magnitude >> 63) == 0) {
    d = static_cast<double>(static_cast<std::int64_t>(magnitude));
  } else {
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    const int bits = high != 0 ? 128 - std::countl_zero(high) : 64;
    const int dropped = bits - 63;  // 1..65
    auto kept = static_cast<std::uint64_t>(magnitude >> dropped);
    if ((magnitude & ((static_cast<unsigned __int128>(1) << dropped) - 1)) != 0) kept |= 1;
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + dropped) << 52);
    d = static_cast<double>(static_cast<std::int64_t>(kept)) * scale;
  }
  return negative ? -d : d;
}

inline double nearest_double_of(std::int64_t x) { return static_cast<double>(x); }

// Wider integers: their own conversion.
template <class T>
inline double nearest_double_of(const T& x) {
  return static_cast<double>(x);
}

}  // namespace coopt

#endif
