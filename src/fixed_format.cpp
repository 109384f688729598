#include "fixed_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace coopt {

namespace {

constexpr std::uint64_t FIVE_TO_11 = 48828125;  // 5^11
constexpr int DECIMALS = 11;

constexpr std::uint64_t TEN_TO_11 = 100000000000;

// n units of 10^-11 as "<units>.<11 decimals>".
char* put_scaled(char* out, unsigned __int128 n) {
  const unsigned __int128 whole = n / TEN_TO_11;
  std::uint64_t decimals = static_cast<std::uint64_t>(n % TEN_TO_11);
  if (whole >> 64 == 0) {
    out = std::to_chars(out, out + 24, static_cast<std::uint64_t>(whole)).ptr;
  } else {
    char digits[48];
    int count = 0;
    for (unsigned __int128 w = whole; w != 0; w /= 10) digits[count++] = static_cast<char>('0' + static_cast<int>(w % 10));
    while (count > 0) *out++ = digits[--count];
  }
  *out++ = '.';
  for (int k = DECIMALS - 1; k >= 0; k--) {
    out[k] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  return out + DECIMALS;
}

}  // namespace

// |value| = m * 2^e exactly, m < 2^53. Then value * 10^11 = m * 5^11 *
// 2^(e + 11), and m * 5^11 < 2^79 fits 128 bits: shifting it right by
// -(e + 11) with ties to even gives the correctly rounded count of 10^-11
// units, which is what printf prints. Values too large for that (|value| of
// 2^64 and more, whose scaled count no longer fits), infinities and NaNs
// take the library's exact conversion.
char* format_fixed11(char* out, double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 18446744073709551616.0) {
    return std::to_chars(out, out + 400, value, std::chars_format::fixed, DECIMALS).ptr;
  }
  if (std::signbit(value)) *out++ = '-';
  const double magnitude = std::fabs(value);
  if (magnitude < 9007199254740992.0 && magnitude == std::trunc(magnitude)) {
    out = std::to_chars(out, out + 24, static_cast<std::uint64_t>(magnitude)).ptr;
    std::memcpy(out, ".00000000000", 12);
    return out + 12;
  }
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;  // |value| = mantissa * 2^exponent
  unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * FIVE_TO_11;
  const int shift = -(exponent + DECIMALS);
  if (shift <= 0) {
    scaled <<= -shift;  // an integer below 2^64 times 10^11: below 2^101
  } else if (shift >= 100) {
    scaled = 0;  // far below half a unit (scaled < 2^79)
  } else {
    const unsigned __int128 one = 1;
    const unsigned __int128 rest = scaled & ((one << shift) - 1);
    const unsigned __int128 half = one << (shift - 1);
    scaled >>= shift;
    if (rest > half || (rest == half && (scaled & 1) != 0)) scaled += 1;
  }
  return put_scaled(out, scaled);
}

}  // namespace coopt
