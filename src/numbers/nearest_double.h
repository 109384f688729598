// The double nearest a 128-bit integer (ties to even), as the conversion
// of the language gives it, inline: the library's conversion is an out-of-
// line call, and the shadows of the k best convert every dual of a part.
//
// Why it is the nearest: a magnitude of L <= 63 bits is converted by the
// processor, which rounds correctly. One of L >= 64 bits is shifted right
// by L - 63, to 63 bits, of which a double keeps the top 53: the rounding
// reads bit 9 (the half) and bits 0..8 (whether anything lies below it).
// The bits shifted out lie below bit 0, so folding "any of them set" into
// bit 0 leaves both readings as they were for the whole value; the 63-bit
// conversion then rounds as the whole value would, and scaling back by
// 2^(L - 63) is exact (below 2^128, far inside the doubles' range). Round
// to nearest is symmetric: the sign goes back on afterwards.
#ifndef COOPT_NEAREST_DOUBLE_H
#define COOPT_NEAREST_DOUBLE_H

#include <cstdint>
#include <cstring>

namespace coopt {

inline double nearest_double(__int128 x) {
  // Branch-free: duals of either sign come in no order a predictor learns.
  const unsigned __int128 sign = static_cast<unsigned __int128>(x >> 127);  // all ones or none
  const unsigned __int128 magnitude = (static_cast<unsigned __int128>(x) ^ sign) - sign;
  const std::uint64_t high = static_cast<std::uint64_t>(magnitude >> 64);
  const std::uint64_t low = static_cast<std::uint64_t>(magnitude);
  const int length = high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(low | 1);
  const int shift = length > 63 ? length - 63 : 0;  // 0 .. 65
  const unsigned __int128 below = magnitude & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const std::int64_t top =
      static_cast<std::int64_t>(magnitude >> shift) | static_cast<std::int64_t>(below != 0);
  const std::uint64_t scale_bits = static_cast<std::uint64_t>(1023 + shift) << 52;
  double scale;
  std::memcpy(&scale, &scale_bits, sizeof scale);
  double value = static_cast<double>(top) * scale;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits |= static_cast<std::uint64_t>(sign) & (std::uint64_t{1} << 63);
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace coopt

#endif
