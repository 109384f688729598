// Signed integers of a fixed width wider than the machine's: L limbs of 64
// bits in two's complement, with the operations the exact engine forms
// (sums, differences, comparisons, negation), so that its templates take
// them as they take std::int64_t and __int128.
//
//   coopt::WideInt<4> x = coopt::WideInt<4>(__int128{1} << 100);
//   x = x + x - coopt::WideInt<4>(3);      // 2^101 - 3, exactly
//   bool below = coopt::WideInt<4>(-1) < x;  // true
//
// Contract: arithmetic wraps modulo 2^(64 L) like unsigned arithmetic; the
// callers size L so that no value they form comes near 2^(64 L - 1)
// (exact_costs.h), so every result is exact. Comparisons are signed and
// exact over the whole range, sentinels at its ends included.
// Trivially copyable, no constructor work beyond the limbs: a matrix of them
// is a plain array. Zero-initialised when value-initialised.
#ifndef COOPT_WIDE_INTEGER_H
#define COOPT_WIDE_INTEGER_H

#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace coopt {

template <int L>
class WideInt {
  static_assert(L >= 3, "two limbs are __int128");
  using u64 = std::uint64_t;
  using u128 = unsigned __int128;

 public:
  static constexpr int LIMBS = L;
  static constexpr int BITS = 64 * L;

  WideInt() = default;
  constexpr WideInt(int x) : WideInt(static_cast<__int128>(x)) {}
  constexpr WideInt(long x) : WideInt(static_cast<__int128>(x)) {}
  constexpr WideInt(long long x) : WideInt(static_cast<__int128>(x)) {}
  constexpr WideInt(__int128 x) : limb_() {
    limb_[0] = static_cast<u64>(x);
    limb_[1] = static_cast<u64>(static_cast<u128>(x) >> 64);
    const u64 sign = x < 0 ? ~u64{0} : 0;
    for (int k = 2; k < L; k++) limb_[k] = sign;
  }

  constexpr u64 limb(int k) const { return limb_[k]; }
  constexpr void set_limb(int k, u64 value) { limb_[k] = value; }
  constexpr bool negative() const { return static_cast<std::int64_t>(limb_[L - 1]) < 0; }

  // Carry chains as the processor's add-with-carry and subtract-with-borrow
  // (the portable loops below compile to spills and shifts).
  friend WideInt operator+(const WideInt& a, const WideInt& b) {
    WideInt r;
#if defined(__x86_64__)
    unsigned char carry = 0;
    for (int k = 0; k < L; k++) {
      unsigned long long sum;
      carry = _addcarry_u64(carry, a.limb_[k], b.limb_[k], &sum);
      r.limb_[k] = sum;
    }
#else
    u64 carry = 0;
    for (int k = 0; k < L; k++) {
      const u128 s = static_cast<u128>(a.limb_[k]) + b.limb_[k] + carry;
      r.limb_[k] = static_cast<u64>(s);
      carry = static_cast<u64>(s >> 64);
    }
#endif
    return r;
  }
  friend WideInt operator-(const WideInt& a, const WideInt& b) {
    WideInt r;
#if defined(__x86_64__)
    unsigned char borrow = 0;
    for (int k = 0; k < L; k++) {
      unsigned long long difference;
      borrow = _subborrow_u64(borrow, a.limb_[k], b.limb_[k], &difference);
      r.limb_[k] = difference;
    }
#else
    u64 borrow = 0;
    for (int k = 0; k < L; k++) {
      const u128 d = static_cast<u128>(a.limb_[k]) - b.limb_[k] - borrow;
      r.limb_[k] = static_cast<u64>(d);
      borrow = static_cast<u64>(d >> 64) & 1;
    }
#endif
    return r;
  }
  friend WideInt operator-(const WideInt& a) { return WideInt(0) - a; }
  WideInt& operator+=(const WideInt& b) { return *this = *this + b; }
  WideInt& operator-=(const WideInt& b) { return *this = *this - b; }

  // Small factors only (the solver's bounds: -3, -2); exact while the
  // product stays in range.
  friend WideInt operator*(int k, const WideInt& a) {
    WideInt r(0);
    const WideInt step = k < 0 ? -a : a;
    for (int n = k < 0 ? -k : k; n > 0; n--) r += step;
    return r;
  }
  friend WideInt operator*(const WideInt& a, int k) { return k * a; }

  friend constexpr bool operator==(const WideInt& a, const WideInt& b) {
    u64 differ = 0;
    for (int k = 0; k < L; k++) differ |= a.limb_[k] ^ b.limb_[k];
    return differ == 0;
  }
  friend constexpr bool operator!=(const WideInt& a, const WideInt& b) { return !(a == b); }
  // Signs that differ decide at once (a - b could overflow there, against
  // the solvers' sentinels at the ends of the range); equal signs leave
  // a - b in range, and its sign decides.
  friend bool operator<(const WideInt& a, const WideInt& b) {
    const bool a_negative = a.negative();
    return a_negative != b.negative() ? a_negative : (a - b).negative();
  }
  friend bool operator>(const WideInt& a, const WideInt& b) { return b < a; }
  friend bool operator<=(const WideInt& a, const WideInt& b) { return !(b < a); }
  friend bool operator>=(const WideInt& a, const WideInt& b) { return !(a < b); }

  // The nearest long double, give or take a rounding per limb: for
  // estimates and messages, never for decisions.
  explicit operator long double() const {
    const bool minus = negative();
    const WideInt m = minus ? -*this : *this;
    long double x = 0.0L;
    for (int k = L - 1; k >= 0; k--) x = x * 18446744073709551616.0L + static_cast<long double>(m.limb_[k]);
    return minus ? -x : x;
  }
  explicit operator double() const { return static_cast<double>(static_cast<long double>(*this)); }

 private:
  u64 limb_[L];
};

// x *= factor and x <<= bits for x >= 0, exact while the result fits.
template <int L>
constexpr void multiply_in_place(WideInt<L>& x, std::uint64_t factor) {
  std::uint64_t carry = 0;
  for (int k = 0; k < L; k++) {
    const unsigned __int128 product = static_cast<unsigned __int128>(x.limb(k)) * factor + carry;
    x.set_limb(k, static_cast<std::uint64_t>(product));
    carry = static_cast<std::uint64_t>(product >> 64);
  }
}
template <int L>
constexpr void shift_left_in_place(WideInt<L>& x, int bits) {
  const int whole = bits / 64;
  const int part = bits % 64;
  for (int k = L - 1; k >= 0; k--) {
    const int from = k - whole;
    std::uint64_t limb = from >= 0 ? x.limb(from) << part : 0;
    if (part != 0 && from - 1 >= 0) limb |= x.limb(from - 1) >> (64 - part);
    x.set_limb(k, limb);
  }
}

// The integer nearest x toward zero, for |x| below 2^(64 L - 1).
template <int L>
WideInt<L> wide_from_long_double(long double x) {
  const bool minus = x < 0;
  int exponent = 0;
  // x = fraction * 2^exponent with fraction in [0.5, 1): 64 bits of it.
  const long double fraction = std::frexp(minus ? -x : x, &exponent);
  if (exponent <= 0) return WideInt<L>(0);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  WideInt<L> r(static_cast<__int128>(mantissa));
  if (exponent >= 64) {
    shift_left_in_place(r, exponent - 64);
  } else {
    r = WideInt<L>(static_cast<__int128>(mantissa >> (64 - exponent)));
  }
  return minus ? -r : r;
}

// The widths above 128 bits that scaled costs take (exact_costs.h).
using Int256 = WideInt<4>;
using Int1024 = WideInt<16>;
using Int3072 = WideInt<48>;

template <class T>
struct is_wide_integer : std::false_type {};
template <int L>
struct is_wide_integer<WideInt<L>> : std::true_type {};

// The number of value bits of an exact integer type, the sign excluded.
template <class T>
constexpr int value_bits() {
  if constexpr (is_wide_integer<T>::value) {
    return T::BITS - 1;
  } else {
    return static_cast<int>(sizeof(T)) * 8 - 1;
  }
}

// 2^k in T, for 0 <= k < value_bits<T>().
template <class T>
T power_of_two(int k) {
  if constexpr (is_wide_integer<T>::value) {
    T r(0);
    r.set_limb(k / 64, std::uint64_t{1} << (k % 64));
    return r;
  } else {
    return static_cast<T>(static_cast<T>(1) << k);
  }
}

}  // namespace coopt

#endif
