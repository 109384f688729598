// Natural numbers of any size, for the few values that no fixed width
// holds: the scale of a cost before its width is chosen, and exact decimal
// text. Slow (a vector per number) and used a handful of times per cell at
// most, never in a solver's loop.
//
//   coopt::BigNatural x(5);
//   x.multiply_by_power_of_5(30);              // 5^31
//   x.shift_left(3);                           // 8 * 5^31
//   std::string digits = x.decimal();          // "37252902984619140625000"
#ifndef COOPT_BIG_NATURAL_H
#define COOPT_BIG_NATURAL_H

#include <cstdint>
#include <string>
#include <vector>

namespace coopt {

class BigNatural {
 public:
  BigNatural() = default;
  explicit BigNatural(unsigned __int128 value);
  // From 64-bit limbs, least significant first.
  explicit BigNatural(std::vector<std::uint64_t> limbs);

  bool is_zero() const { return limbs_.empty(); }
  // The number of bits below the highest set one, plus one (0 for zero).
  int bit_length() const;
  void shift_left(int bits);
  void multiply_by(std::uint64_t factor);
  void multiply_by_power_of_5(int exponent);
  // Floor divisions by 2^exponent and 5^exponent.
  void shift_right(int bits);
  void divide_by_power_of_5(int exponent);
  void add(const BigNatural& other);
  // this -= other; other must not exceed this.
  void subtract(const BigNatural& other);
  // Divides in place, returning the remainder.
  std::uint64_t divide_by(std::uint64_t divisor);
  // The 64-bit limbs, least significant first, without leading zeros.
  const std::vector<std::uint64_t>& limbs() const { return limbs_; }
  // The decimal digits, "0" for zero.
  std::string decimal() const;

  friend int compare(const BigNatural& a, const BigNatural& b);

 private:
  void trim();
  std::vector<std::uint64_t> limbs_;
};

// -1, 0 or 1 as a is below, equal to or above b.
int compare(const BigNatural& a, const BigNatural& b);

}  // namespace coopt

#endif
