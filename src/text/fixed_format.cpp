#include "fixed_format.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "number_tables.h"

namespace coopt {

namespace {

constexpr int DECIMALS = 11;
constexpr std::uint64_t FIVE_TO_11 = 48828125;  // 5^11
constexpr std::uint64_t TEN_TO_11 = 100000000000;

// "00", "01", ..., "99": digits are written two at a time.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int k = 0; k < 100; k++) {
      text[2 * k] = static_cast<char>('0' + k / 10);
      text[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
  }
};
constexpr DigitPairs PAIRS;

void put_pair(char* out, std::uint64_t k) { std::memcpy(out, PAIRS.text + 2 * k, 2); }


constexpr int POINT = 48;
constexpr std::uint64_t MASK = (std::uint64_t{1} << POINT) - 1;
constexpr std::uint64_t OVER_MILLION = ((std::uint64_t{1} << POINT) + 999999) / 1000000;

// The 8 digits of n < 10^8, leading zeros included, two at a time from a
// 2^-48 fixed-point image of n / 10^6, each multiplication by 100 bringing
// the next pair into the integer part. The factor exceeds 2^48 / 10^6 by
// less than 1, so the image exceeds the exact value by less than n < 10^8
// units of 2^-48, and by less than 10^8 * 100^k after k multiplications;
// the exact value is then a multiple of 100^k / 10^6 and so at least
// 2^48 * 100^k / 10^6 short of the next integer: no pair is ever off.
template <class Put>
void eight_digits(std::uint64_t n, Put put) {
  std::uint64_t image = n * OVER_MILLION;
  put(0, image >> POINT);
  image = (image & MASK) * 100;
  put(1, image >> POINT);
  image = (image & MASK) * 100;
  put(2, image >> POINT);
  image = (image & MASK) * 100;
  put(3, image >> POINT);
}

// n in decimal, without leading zeros ("0" for 0). Below 10^8 it stores 8
// characters whatever the length; the point and the 11 decimals that
// always follow cover those past the digits.
char* put_whole(char* out, std::uint64_t n) {
  if (n < 10) {
    *out = static_cast<char>('0' + n);
    return out + 1;
  }
  if (n < 100) {
    put_pair(out, n);
    return out + 2;
  }
  // log10(2) ~ 1233 / 4096, so this is the digit count or one more.
  const int guess = std::bit_width(n) * 1233 >> 12;
  const int length = guess + 1 - (n < POWERS_OF_10_U64.value[guess]);
  if (std::endian::native == std::endian::little && n < 100000000) {
    // The 8 digits in one word, first digit in the lowest byte; shifting
    // drops the leading zeros, and one store writes the rest.
    std::uint64_t word = 0;
    eight_digits(n, [&](int k, std::uint64_t pair) {
      std::uint16_t chars;
      std::memcpy(&chars, PAIRS.text + 2 * pair, 2);
      word |= static_cast<std::uint64_t>(chars) << (16 * k);
    });
    word >>= 8 * (8 - length);
    std::memcpy(out, &word, 8);
    return out + length;
  }
  char* at = out + length;
  while (n >= 100) {
    at -= 2;
    put_pair(at, n % 100);
    n /= 100;
  }
  if (n >= 10) {
    put_pair(at - 2, n);
  } else {
    at[-1] = static_cast<char>('0' + n);
  }
  return out + length;
}

// units < 10^11 as exactly 11 digits: the first 3, then the last 8.
char* put_decimals(char* out, std::uint64_t units) {
  const std::uint64_t high = units / 100000000;
  out[0] = static_cast<char>('0' + high / 100);
  put_pair(out + 1, high % 100);
  eight_digits(units % 100000000, [out](int k, std::uint64_t pair) { put_pair(out + 3 + 2 * k, pair); });
  return out + DECIMALS;
}

}  // namespace

// |value| = m * 2^e exactly, m < 2^53, taken from the bits. When e < 0, the
// whole part is m >> -e and the fraction is f / 2^-e with f the low -e bits
// of m (f < 2^53 in every case). The fraction in units of 10^-11 is then
// f * 5^11 / 2^(-e - 11), below 2^79 before the shift: one 64 x 64 bit
// product, shifted with ties to even on the exact dropped bits, gives the
// correctly rounded count, which is what printf prints (the parity of the
// count is that of the whole scaled value, 10^11 being even). A count that
// rounds up to 10^11 carries into the whole part. No division wider than
// 64 bits is needed, and the digits are written from two 64-bit integers.
// Values of 2^64 and more (whose whole part no longer fits), infinities and
// NaNs take the library's exact conversion.
char* format_fixed11(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  if (biased >= 1023 + 64) {
    return std::to_chars(out, out + 400, value, std::chars_format::fixed, DECIMALS).ptr;
  }
  if (bits >> 63 != 0) *out++ = '-';
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;  // subnormals and zeros
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  std::uint64_t whole = 0;
  std::uint64_t units = 0;
  if (exponent >= 0) {
    whole = mantissa << exponent;  // below 2^64
  } else {
    const int point = -exponent;  // binary digits after the point
    std::uint64_t fraction = mantissa;
    if (point < 64) {
      whole = mantissa >> point;
      fraction = mantissa & ((std::uint64_t{1} << point) - 1);
    }
    if (fraction == 0) {
      // A whole number: nothing to round.
    } else if (point <= DECIMALS) {
      units = (fraction * FIVE_TO_11) << (DECIMALS - point);  // exact: fraction < 2^11
    } else if (const int shift = point - DECIMALS; shift < 80) {
      // Ties to even in one addition: adding half - 1, and one more when the
      // truncated count is odd, carries into the count exactly when the
      // dropped bits exceed half, or equal it with the count odd.
      const unsigned __int128 product = static_cast<unsigned __int128>(fraction) * FIVE_TO_11;
      if (shift < 64) {
        const auto low = static_cast<std::uint64_t>(product);
        const std::uint64_t truncated = static_cast<std::uint64_t>(product >> shift);
        const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        units = truncated + ((rest + (half - 1) + (truncated & 1)) >> shift);
      } else {
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        const auto odd = static_cast<std::uint64_t>(product >> shift) & 1;
        units = static_cast<std::uint64_t>((product + (half - 1) + odd) >> shift);
      }
      if (units == TEN_TO_11) {
        whole++;
        units = 0;
      }
    }
    // Otherwise f * 5^11 < 2^79 <= 2^(shift - 1): below half a unit, 0.
  }
  out = put_whole(out, whole);
  *out++ = '.';
  if (units == 0) {
    std::memcpy(out, "00000000000", DECIMALS);
    return out + DECIMALS;
  }
  return put_decimals(out, units);
}

}  // namespace coopt
