/*
 * Arithmetic on natural numbers held as 64-bit limbs, least significant first, mostly done in
 * place with 128-bit intermediates that carry from limb to limb. Between calls the top limb is
 * non-zero and zero is the empty vector; is_zero, bit_length and compare rely on this, so
 * operations that can clear top limbs end in trim. Right shifts, division by powers of 5 and
 * decimal text all reduce to divide_by.
 */
#include "big_natural.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "number_tables.h"

namespace coopt {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// The largest power of 5 below 2^64.
constexpr u64 FIVE_TO_27 = static_cast<u64>(POWERS_OF_5.value[LAST_POWER_OF_5_IN_64_BITS]);
constexpr u64 TEN_TO_19 = 10000000000000000000ULL;

}  // namespace

BigNatural::BigNatural(u128 value) {
  while (value != 0) {
    limbs_.push_back(static_cast<u64>(value));
    value >>= 64;
  }
}

BigNatural::BigNatural(std::vector<u64> limbs) : limbs_(std::move(limbs)) { trim(); }

void BigNatural::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

int BigNatural::bit_length() const {
  if (limbs_.empty()) return 0;
  // For limbs {0, 1}, the value 2^64, this is 128 - 63 = 65.
  return 64 * static_cast<int>(limbs_.size()) - std::countl_zero(limbs_.back());
}

void BigNatural::shift_left(int bits) {
  if (limbs_.empty() || bits == 0) return;
  const int whole = bits / 64;
  const int part = bits % 64;
  // A part of 0 must skip this loop, since limb >> 64 is undefined. For bits = 70, the limbs move
  // up 6 bits here and one whole limb below.
  if (part != 0) {
    u64 carry = 0;
    for (u64& limb : limbs_) {
      const u64 next = limb >> (64 - part);
      limb = (limb << part) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  limbs_.insert(limbs_.begin(), static_cast<std::size_t>(whole), 0);
}

void BigNatural::multiply_by(u64 factor) {
  u64 carry = 0;
  for (u64& limb : limbs_) {
    // Cannot overflow: (2^64 - 1)^2 + (2^64 - 1) is below 2^128.
    const u128 product = static_cast<u128>(limb) * factor + carry;
    limb = static_cast<u64>(product);
    carry = static_cast<u64>(product >> 64);
  }
  if (carry != 0) limbs_.push_back(carry);
  // Needed for a factor of 0, which leaves only zero limbs.
  trim();
}

void BigNatural::multiply_by_power_of_5(int exponent) {
  // Exponent 30 takes one step by 5^27, then rest = 5^3 = 125; rest always fits in 64 bits.
  for (; exponent >= LAST_POWER_OF_5_IN_64_BITS; exponent -= LAST_POWER_OF_5_IN_64_BITS) multiply_by(FIVE_TO_27);
  u64 rest = 1;
  for (; exponent > 0; exponent--) rest *= 5;
  multiply_by(rest);
}

void BigNatural::shift_right(int bits) {
  // floor(floor(n / a) / b) == floor(n / (a b)).
  for (; bits >= 63 && !is_zero(); bits -= 63) divide_by(u64{1} << 63);
  if (bits > 0 && !is_zero()) divide_by(u64{1} << bits);
}

// Both stop once the number is zero: a limit of 1e-999999999 is divided by
// 5 and 2 a billion times each.
void BigNatural::divide_by_power_of_5(int exponent) {
  for (; exponent >= LAST_POWER_OF_5_IN_64_BITS && !is_zero(); exponent -= LAST_POWER_OF_5_IN_64_BITS) {
    divide_by(FIVE_TO_27);
  }
  if (is_zero()) return;
  u64 rest = 1;
  for (; exponent > 0; exponent--) rest *= 5;
  if (rest > 1) divide_by(rest);
}

void BigNatural::add(const BigNatural& other) {
  if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
  u64 carry = 0;
  for (std::size_t k = 0; k < limbs_.size(); k++) {
    const u128 sum = static_cast<u128>(limbs_[k]) + (k < other.limbs_.size() ? other.limbs_[k] : 0) + carry;
    limbs_[k] = static_cast<u64>(sum);
    carry = static_cast<u64>(sum >> 64);
  }
  // No trim is needed: if the top limb wraps to 0, the carry becomes a new top limb.
  if (carry != 0) limbs_.push_back(carry);
}

void BigNatural::subtract(const BigNatural& other) {
  u64 borrow = 0;
  for (std::size_t k = 0; k < limbs_.size(); k++) {
    const u128 difference =
        static_cast<u128>(limbs_[k]) - (k < other.limbs_.size() ? other.limbs_[k] : 0) - borrow;
    limbs_[k] = static_cast<u64>(difference);
    // A negative difference wraps modulo 2^128 and sets the upper half to all ones, so its low bit
    // is the borrow.
    borrow = static_cast<u64>(difference >> 64) & 1;
  }
  trim();
}

// Long division from the top limb down. The remainder stays below divisor, so each quotient fits
// in one limb; divisor must not be 0.
u64 BigNatural::divide_by(u64 divisor) {
  u64 remainder = 0;
  for (std::size_t k = limbs_.size(); k-- > 0;) {
    const u128 current = (static_cast<u128>(remainder) << 64) | limbs_[k];
    limbs_[k] = static_cast<u64>(current / divisor);
    remainder = static_cast<u64>(current % divisor);
  }
  trim();
  return remainder;
}

std::string BigNatural::decimal() const {
  if (limbs_.empty()) return "0";
  // Groups of 19 digits, least significant first.
  BigNatural rest = *this;
  std::vector<u64> groups;
  while (!rest.is_zero()) groups.push_back(rest.divide_by(TEN_TO_19));
  std::string text = std::to_string(groups.back());
  for (std::size_t k = groups.size() - 1; k-- > 0;) {
    const std::string group = std::to_string(groups[k]);
    // Inner groups need their leading zeros: 10^19 + 5 gives groups {5, 1}, printed as "1", 18
    // zeros and "5".
    text.append(19 - group.size(), '0');
    text += group;
  }
  return text;
}

int compare(const BigNatural& a, const BigNatural& b) {
  // With no zero limbs on top, more limbs means a larger number.
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
  for (std::size_t k = a.limbs_.size(); k-- > 0;) {
    if (a.limbs_[k] != b.limbs_[k]) return a.limbs_[k] < b.limbs_[k] ? -1 : 1;
  }
  return 0;
}

}  // namespace coopt
