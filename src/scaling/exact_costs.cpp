// Three ways to the scaled matrix, each tried only when the one before
// fails, and each exact on its own (the first that completes decides):
//   1. plain integers: one pass that checks and writes every cost as it
//      stands, with the scale 1;
//   2. decimals of k places: one pass that writes N = cost * 10^k for the
//      smallest k seen so far to fit (raising k rescales what is written),
//      then takes the common powers of 2 and 5 out of the N in place;
//   3. anything else: one pass that finds the least common scale from each
//      cost's exact value, a second that writes the scaled values.
// Beyond the vector it fills, no way keeps more than a bit per cell, so the
// scaled matrix is the only copy. Powers of 5 are divided out exactly by
// multiplying with their inverses modulo 2^64 (a divisor's inverse turns
// every multiple of it into its quotient, and every other value into
// something larger than UINT64_MAX / divisor), so no step divides.
#include "exact_costs.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <bit>
#include <cstdlib>

#include "big_natural.h"
#include "exact_limits.h"

#include "number_tables.h"

namespace coopt {

namespace {

using u128 = unsigned __int128;
using u64 = std::uint64_t;

constexpr int MAX_DECIMAL_DIGITS = 15;

// 5^k, its inverse modulo 2^64 and UINT64_MAX / 5^k for k = 0 .. 27, the
// powers of 5 below 2^64.
constexpr int MAX_FIVES = 27;
struct FivesTable {
  u64 power[MAX_FIVES + 1];
  u64 inverse[MAX_FIVES + 1];
  u64 limit[MAX_FIVES + 1];
  constexpr FivesTable() : power(), inverse(), limit() {
    u64 inverse_of_5 = 5;  // Newton's iteration doubles the correct low bits
    for (int k = 0; k < 5; k++) inverse_of_5 *= 2 - 5 * inverse_of_5;
    power[0] = inverse[0] = 1;
    limit[0] = ~u64{0};
    for (int k = 1; k <= MAX_FIVES; k++) {
      power[k] = power[k - 1] * 5;
      inverse[k] = inverse[k - 1] * inverse_of_5;
      limit[k] = ~u64{0} / power[k];
    }
  }
};
constexpr FivesTable FIVES;
static_assert(FIVES.inverse[1] * 5 == 1 && FIVES.inverse[MAX_FIVES] * FIVES.power[MAX_FIVES] == 1);

bool divisible_by_5_to(u64 m, int k) { return m * FIVES.inverse[k] <= FIVES.limit[k]; }

// The exponent of 5 in m > 0 (at most 27 below 2^64), by halving steps.
int fives_in(u64 m) {
  int fives = 0;
  for (const int k : {16, 8, 4, 2, 1}) {
    if (divisible_by_5_to(m, k)) {
      m *= FIVES.inverse[k];
      fives += k;
    }
  }
  return fives;
}

// POWERS_OF_5 and POWERS_OF_10: number_tables.h.

// Below 2^52, adding and removing 2^52 rounds to the nearest integer.
constexpr double TWO_TO_52 = 4503599627370496.0;

// An exact value of a magnitude before its factors 2 and 5 are taken out:
// m * 2^s * 5^t, m > 0.
struct Term {
  u64 m;
  int s;
  int t;
};

// The double's own value.
Term binary_term(double magnitude) {
  const u64 bits = std::bit_cast<u64>(magnitude);
  const int biased = static_cast<int>(bits >> 52);  // magnitude > 0: no sign bit
  const u64 fraction = bits & ((u64{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074, 0};  // subnormal
  return {fraction | (u64{1} << 52), biased - 1075, 0};
}

// x / 10^e in one correctly rounded operation, |e| <= 22.
double shift_decimal(double x, int e) {
  return e < 0 ? x * POWERS_OF_10[-e] : x / POWERS_OF_10[e];
}

// Whether the shortest decimal of magnitude has at most 15 significant
// digits, without printing it; nullopt when this quick test cannot tell.
// Let e = floor(log10 x) - 14 and t = x / 10^e, with t safely inside
// (10^14, 10^15). A decimal of at most 15 digits that rounds to x is within
// half an ulp (2^-53 relative) of x, so it is G * 10^e for an integer G, and
// two such decimals would differ by 10^-15 relative or more: there is at
// most one, G is the nearest integer to t (t is off by less than 0.25 after
// one rounding), and it rounds to x iff G * 10^e, formed in one correctly
// rounded operation on exact operands (G < 2^53, |e| <= 22), gives x back.
// On true, term is G * 10^e.
std::optional<bool> decimal_on_grid(double magnitude, Term& term) {
  if (!(magnitude >= 1e-8 && magnitude < 1e36)) return std::nullopt;
  // floor(log10 x) is floor(E log10 2) or one more, E the binary exponent;
  // floor(E log10 2) == (E * 78913) >> 18 for |E| < 1100.
  const int binary = static_cast<int>(std::bit_cast<u64>(magnitude) >> 52) - 1023;
  int e = ((binary * 78913) >> 18) - 14;
  if (e < -22 || e > 21) return std::nullopt;
  double t = shift_decimal(magnitude, e);
  if (t >= 1e15) t = shift_decimal(magnitude, ++e);
  if (!(t >= 1.000001e14 && t <= 9.99999e14)) return std::nullopt;  // near a power of 10
  const double g = (t + TWO_TO_52) - TWO_TO_52;
  if (shift_decimal(g, -e) != magnitude) return false;
  term = {static_cast<u64>(g), e, e};
  return true;
}

// The rare magnitudes decimal_on_grid leaves open: the shortest decimal
// printed and its digits counted.
Term printed_term(double magnitude) {
  char text[64];
  // Scientific: the fewest significant digits (plain to_chars may print
  // every digit of a large integer in fixed notation).
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  const char* const end = written.ptr;
  // The value is digits * 10^exponent; trailing zeros are held back in
  // pending (fixed notation can print more zeros than 64 bits hold).
  u64 digits = 0;
  int significant = 0;
  int exponent = 0;
  int pending = 0;
  bool fraction = false;
  const char* c = text;
  for (; c != end && *c != 'e'; ++c) {
    if (*c == '.') {
      fraction = true;
      continue;
    }
    const int d = *c - '0';
    if (fraction) exponent--;
    if (d == 0) {
      if (significant > 0) pending++;  // leading zeros carry no digit
      continue;
    }
    for (; pending > 0; pending--, significant++) digits *= 10;
    digits = digits * 10 + static_cast<u64>(d);
    significant++;
  }
  exponent += pending;
  if (c != end) {  // "e+NN" or "e-NN"
    int e = 0;
    std::from_chars(c + (c[1] == '+' ? 2 : 1), end, e);
    exponent += e;
  }
  // More digits than anyone types: the binary value is meant.
  if (significant > MAX_DECIMAL_DIGITS) return binary_term(magnitude);
  return {digits, exponent, exponent};
}

// The exact value of a finite magnitude > 0 (exact_costs.h); binary tells
// whether it is the double's own value, as binary_term gives it.
[[gnu::always_inline]] inline Term term_of(double magnitude, bool& binary) {
  binary = false;
  // Integers below 10^15 have at most 15 digits: the decimal is the value.
  if (magnitude < 1e15 && static_cast<double>(static_cast<std::int64_t>(magnitude)) == magnitude) {
    return {static_cast<u64>(magnitude), 0, 0};
  }
  Term term;
  if (const std::optional<bool> decimal = decimal_on_grid(magnitude, term)) {
    if (*decimal) return term;
    binary = true;
    return binary_term(magnitude);
  }
  return printed_term(magnitude);
}

[[gnu::always_inline]] inline Term term_of(double magnitude) {
  bool binary;
  return term_of(magnitude, binary);
}

// The largest scaled magnitude each width takes (X * sum_factor within
// exact_limits.h's bounds).
u128 limit64_of(int rows) { return (static_cast<u128>(1) << INT64_SUM_BITS) / static_cast<u128>(sum_factor(rows)); }
u128 limit128_of(int rows) { return (static_cast<u128>(1) << INT128_SUM_BITS) / static_cast<u128>(sum_factor(rows)); }

// The one place the scaled matrix is allocated: reserved and appended, so
// no zero fill runs ahead of the real values.
template <class T>
void reserve_cells(LargeVector<T>& values, const Matrix<double>& costs) {
  values.reserve(static_cast<std::size_t>(costs.m_rows) * static_cast<std::size_t>(costs.m_columns));
}

ScaledCosts empty_scaled(const Matrix<double>& costs) {
  ScaledCosts scaled;
  scaled.rows = costs.m_rows;
  scaled.columns = costs.m_columns;
  return scaled;
}

// Way 1. Every cost an integer small enough to be its own scaled value
// (scale 1; the least scale is only needed when the plain one does not
// fit). Writes into scaled.values64 and returns true, or stops at the first
// row with another cost, leaving in values64 the rows before it. A row is
// converted and checked as a whole, without a branch per cost, and then
// appended.
bool plain_integers(const Matrix<double>& costs, ScaledCosts& scaled) {
  const int rows = costs.m_rows;
  const int columns = costs.m_columns;
  const double limit = static_cast<double>(limit64_of(rows));
  reserve_cells(scaled.values64, costs);
  std::vector<std::int64_t> formed(static_cast<std::size_t>(columns));
  for (int i = 0; i < rows; i++) {
    const double* row = costs.m_matrix[i];
    bool plain = true;
    for (int j = 0; j < columns; j++) {
      // Within the limit the conversion is exact iff the cost is an
      // integer; beyond it (or for NaN) 0 converts, and differs from it.
      const double inside = std::fabs(row[j]) <= limit ? row[j] : 0.0;
      formed[j] = static_cast<std::int64_t>(inside);
      plain &= static_cast<double>(formed[j]) == row[j];
    }
    if (!plain) return false;
    scaled.values64.insert(scaled.values64.end(), formed.begin(), formed.end());
  }
  return true;
}

// Way 2. Every cost N * 10^-k with |N| < 10^15, k <= 22. Such a decimal
// has at most 15 digits, so it is the cost's exact value whenever it rounds
// to the cost; and when it is the exact value, N is the nearest integer to
// cost * 10^k (one rounding, off by less than 0.25). One multiplication,
// one rounding and one division test a cost. Continues after the plain
// integers values64 holds (N for k = 0); gives up, leaving values64 in any
// state, as soon as a cost needs more than that.
enum class Decimals { scaled, too_wide, other };

Decimals decimals(const Matrix<double>& costs, Width widest, ScaledCosts& scaled) {
  const int rows = costs.m_rows;
  const int columns = costs.m_columns;  // > 0: an empty matrix is plain
  LargeVector<std::int64_t>& values = scaled.values64;
  int k = 0;
  double scale = 1.0;
  // The largest |N| and the least exponents of 2 and 5 in a nonzero N
  // (NONE before the first).
  constexpr int NONE = 1000;
  u64 largest = 0;
  int twos = NONE;
  int fives = NONE;
  const auto note = [&](u64 magnitude) {
    if (magnitude == 0) return;
    largest = std::max(largest, magnitude);
    twos = std::min(twos, std::countr_zero(magnitude));
    // Counting the fives only matters when they could lower the least.
    if (fives > 0 && (fives > MAX_FIVES || !divisible_by_5_to(magnitude, fives))) {
      fives = fives_in(magnitude);
    }
  };
  // The plain integers written so far are N for k = 0. One of 10^15 or
  // more may stand for another value (47483362231479504 for
  // 47483362231479500), but it never stays: the row that stopped the plain
  // integers holds a cost that needs places, which cannot be added to it
  // below 10^15, or one too large to be N.
  for (const std::int64_t n : values) note(static_cast<u64>(n < 0 ? -n : n));
  // Each row is formed apart and then appended (plain integers leave whole
  // rows), so nothing in the loop waits on the vector.
  std::vector<std::int64_t> formed(static_cast<std::size_t>(columns));
  for (int i = static_cast<int>(values.size() / static_cast<std::size_t>(columns)); i < rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < columns; j++) {
      const double magnitude = std::fabs(row[j]);
      double n = magnitude * scale;
      if (n < 1e15) n = (n + TWO_TO_52) - TWO_TO_52;
      if (!(n < 1e15 && n / scale == magnitude)) [[unlikely]] {
        // A finite nonzero cost with more places: k rises when every N
        // stays below 10^15.
        if (!std::isfinite(magnitude) || magnitude == 0.0) return Decimals::other;
        const Term term = term_of(magnitude);
        const int places = std::max({0, -(term.s + std::countr_zero(term.m)),
                                     -(term.t + fives_in(term.m))});
        if (places <= k || places > 22) return Decimals::other;
        const double raise = POWERS_OF_10[places - k];
        if (!(static_cast<double>(largest) * raise < 1e15)) return Decimals::other;
        const std::int64_t factor = static_cast<std::int64_t>(raise);
        for (std::int64_t& written : values) written *= factor;
        for (int before = 0; before < j; before++) formed[before] *= factor;
        largest *= static_cast<u64>(factor);
        if (twos != NONE) twos += places - k;
        if (fives != NONE) fives += places - k;
        k = places;
        scale = POWERS_OF_10[k];
        n = (magnitude * scale + TWO_TO_52) - TWO_TO_52;
        if (!(n < 1e15 && n / scale == magnitude)) return Decimals::other;
      }
      const std::int64_t whole = static_cast<std::int64_t>(n);
      note(static_cast<u64>(whole));
      formed[j] = row[j] < 0.0 ? -whole : whole;
    }
    values.insert(values.end(), formed.begin(), formed.end());
  }
  if (largest == 0) return Decimals::other;  // all zero: plain integers take it
  // The least scale: 10^k less the powers every N shares, divided out
  // exactly (two's complement keeps the signs).
  if (twos > 0 || fives > 0) {
    const u64 inverse = FIVES.inverse[fives];
    for (std::int64_t& n : values) n = static_cast<std::int64_t>(static_cast<u64>(n >> twos) * inverse);
    largest = (largest >> twos) * inverse;
  }
  scaled.decimal_exponent = k - fives;
  scaled.binary_exponent = fives - twos;
  if (largest <= limit64_of(rows)) return Decimals::scaled;
  // 64 bits hold X below 10^15 up to about 2300 rows. Beyond, way 3 writes
  // the 128-bit values without holding both widths at once.
  return widest <= Width::int64 ? Decimals::too_wide : Decimals::other;
}

}  // namespace

ExactValue exact_value(double cost) {
  ExactValue value;
  if (cost == 0.0) return value;
  value.negative = cost < 0.0;
  const Term term = term_of(std::fabs(cost));
  const int twos = std::countr_zero(term.m);
  u64 p = term.m >> twos;
  const int fives = fives_in(p);
  value.p = p * FIVES.inverse[fives];
  value.a = term.s + twos;
  value.b = term.t + fives;
  return value;
}


namespace {

// Way 3. least_a and least_b are the least exponents of 2 and 5 over the
// nonzero exact values; a term of one of them, with the factors below
// those taken out (exactly: its exponents are at least the least ones).
Term reduced_term(Term term, int least_a, int least_b) {
  if (term.s < least_a) {
    term.m >>= least_a - term.s;
    term.s = least_a;
  }
  if (term.t < least_b) {
    term.m *= FIVES.inverse[least_b - term.t];
    term.t = least_b;
  }
  return term;
}

// The term's value scaled by 2^-least_a * 5^-least_b, or false past 2^128.
bool scaled_magnitude(Term term, int least_a, int least_b, u128& out) {
  term = reduced_term(term, least_a, least_b);
  u128 x = term.m;
  const int shift5 = term.t - least_b;
  const int shift2 = term.s - least_a;
  if (shift5 > 0) {
    if (shift5 >= 56 || __builtin_mul_overflow(x, POWERS_OF_5.value[shift5], &x)) return false;
  }
  if (shift2 > 0) {
    if (shift2 >= 128 || x > (~static_cast<u128>(0) >> shift2)) return false;
    x <<= shift2;
  }
  out = x;
  return true;
}

// The narrowest width whose bound (exact_costs.h) the largest scaled
// magnitude meets; the widest when none does, which no finite double
// reaches (its scaled value has fewer than 2900 bits).
Width width_of_largest(Term largest, int least_a, int least_b, int rows) {
  u128 x = 0;
  if (scaled_magnitude(largest, least_a, least_b, x) && x <= limit128_of(rows)) {
    return x <= limit64_of(rows) ? Width::int64 : Width::int128;
  }
  const Term term = reduced_term(largest, least_a, least_b);
  BigNatural bound(term.m);
  bound.multiply_by_power_of_5(term.t - least_b);
  bound.shift_left(term.s - least_a);
  bound.multiply_by(static_cast<u64>(sum_factor(rows)));
  // X * F <= 2^(bits - 2): below 2^(bits - 2), or that power itself.
  const auto fits = [&bound](int bits) {
    const int length = bound.bit_length();
    if (length <= bits - 2) return true;
    if (length > bits - 1) return false;
    BigNatural power(1);
    power.shift_left(bits - 2);
    return compare(bound, power) == 0;
  };
  if (fits(Int256::BITS)) return Width::int256;
  if (fits(Int1024::BITS)) return Width::int1024;
  return Width::int3072;
}

// What pass 2 reads: the costs, which of them are binary values, and the
// least exponents.
struct ExactTerms {
  const Matrix<double>& costs;
  const std::vector<u64>& binary_cells;
  int least_a;
  int least_b;

  // The reduced term of cell (i, j), nonzero cost.
  Term term(int i, int j) const {
    const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(costs.m_columns) +
                          static_cast<std::size_t>(j);
    const double magnitude = std::fabs(costs.m_matrix[i][j]);
    return reduced_term((binary_cells[k / 64] >> (k % 64)) & 1 ? binary_term(magnitude) : term_of(magnitude),
                        least_a, least_b);
  }
};

// A reduced term's value m * 5^(t - least_b) * 2^(s - least_a) in T, which
// holds it (the width was chosen for the largest).
template <class T>
T scaled_value(const Term& term, int least_a, int least_b) {
  if constexpr (is_wide_integer<T>::value) {
    T x(static_cast<__int128>(term.m));
    for (int fives = term.t - least_b; fives > 0; fives -= MAX_FIVES) {
      multiply_in_place(x, FIVES.power[std::min(fives, MAX_FIVES)]);
    }
    shift_left_in_place(x, term.s - least_a);
    return x;
  } else {
    using U = std::conditional_t<sizeof(T) == 8, u64, u128>;
    U m = term.m;
    if (term.t > least_b) m *= static_cast<U>(POWERS_OF_5.value[term.t - least_b]);
    m <<= term.s - least_a;
    return static_cast<T>(m);
  }
}

// Pass 2: the scaled values, exactly, row by row.
template <class T>
void write_scaled(const ExactTerms& terms, LargeVector<T>& values) {
  const Matrix<double>& costs = terms.costs;
  reserve_cells(values, costs);
  std::vector<T> formed(static_cast<std::size_t>(costs.m_columns));
  for (int i = 0; i < costs.m_rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < costs.m_columns; j++) {
      if (row[j] == 0.0) {
        formed[j] = T(0);
        continue;
      }
      const T magnitude = scaled_value<T>(terms.term(i, j), terms.least_a, terms.least_b);
      formed[j] = row[j] < 0.0 ? -magnitude : magnitude;
    }
    values.insert(values.end(), formed.begin(), formed.end());
  }
}

std::optional<ScaledCosts> exact_values(const Matrix<double>& costs, Width widest) {
  const int rows = costs.m_rows;
  const int columns = costs.m_columns;
  // Pass 1: the least exponents of 2 and 5, and the largest magnitude, whose
  // exact value is the largest (a value lies within its double's rounding
  // interval, and those do not overlap), so that the largest scaled value
  // and with it the width are known before anything is written.
  // A bit per cell remembers the costs that decimal_on_grid found to be
  // binary, so that pass 2 takes their bits as they stand (reals of 17
  // digits: most of them).
  int least_a = INT_MAX;
  int least_b = INT_MAX;
  double largest = 0.0;
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  std::vector<u64> binary_cells(cells / 64 + 1, 0);
  for (int i = 0; i < rows; i++) {
    const double* row = costs.m_matrix[i];
    const std::size_t row_start = static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
    for (int j = 0; j < columns; j++) {
      if (!std::isfinite(row[j])) return std::nullopt;
      if (row[j] == 0.0) continue;
      const double magnitude = std::fabs(row[j]);
      largest = std::max(largest, magnitude);
      bool binary;
      const Term term = term_of(magnitude, binary);
      const std::size_t k = row_start + static_cast<std::size_t>(j);
      binary_cells[k / 64] |= static_cast<u64>(binary) << (k % 64);
      least_a = std::min(least_a, term.s + std::countr_zero(term.m));
      // Counting the fives only matters when they could lower least_b.
      if (term.t < least_b) {
        const long below = static_cast<long>(least_b) - term.t;
        if (below > MAX_FIVES || !divisible_by_5_to(term.m, static_cast<int>(below))) {
          least_b = std::min(least_b, term.t + fives_in(term.m));
        }
      }
    }
    // The largest scaled value only grows as cells are added (a larger
    // largest, smaller least exponents): once past 64 bits it stays there,
    // and a caller that takes nothing wider need not wait for the end.
    if (widest <= Width::int64 && least_a != INT_MAX) {
      u128 so_far = 0;
      if (!scaled_magnitude(term_of(largest), least_a, least_b, so_far) || so_far > limit64_of(rows)) {
        return std::nullopt;
      }
    }
  }
  if (least_a == INT_MAX) least_a = least_b = 0;  // all zero
  const Width width = width_of_largest(term_of(largest), least_a, least_b, rows);
  if (width > widest) return std::nullopt;
  ScaledCosts scaled = empty_scaled(costs);
  scaled.decimal_exponent = -least_b;  // S = 2^-least_a * 5^-least_b
  scaled.binary_exponent = least_b - least_a;
  scaled.width = width;
  const ExactTerms terms{costs, binary_cells, least_a, least_b};
  switch (width) {
    case Width::int64: write_scaled(terms, scaled.values64); break;
    case Width::int128: write_scaled(terms, scaled.values128); break;
    case Width::int256: write_scaled(terms, scaled.values256); break;
    case Width::int1024: write_scaled(terms, scaled.values1024); break;
    case Width::int3072: write_scaled(terms, scaled.values3072); break;
  }
  return scaled;
}

}  // namespace

std::optional<ScaledCosts> scale_to_integers(const Matrix<double>& costs, Width widest) {
  {
    ScaledCosts scaled = empty_scaled(costs);
    if (plain_integers(costs, scaled)) return scaled;
    switch (decimals(costs, widest, scaled)) {
      case Decimals::scaled: return scaled;
      case Decimals::too_wide: return std::nullopt;
      case Decimals::other: break;
    }
  }
  return exact_values(costs, widest);
}

namespace {

// |x| and whether x < 0.
template <class T>
BigNatural magnitude_of(T x, bool& negative) {
  negative = x < T(0);
  const T m = negative ? -x : x;
  if constexpr (is_wide_integer<T>::value) {
    std::vector<u64> limbs(static_cast<std::size_t>(T::LIMBS));
    for (int k = 0; k < T::LIMBS; k++) limbs[static_cast<std::size_t>(k)] = m.limb(k);
    return BigNatural(std::move(limbs));
  } else {
    return BigNatural(static_cast<u128>(m));
  }
}

}  // namespace

template <class T>
std::string decimal_text(T scaled, int decimal_exponent, int binary_exponent) {
  bool negative = false;
  BigNatural n = magnitude_of(scaled, negative);
  // scaled / (10^d * 2^b) == n / 10^places
  int places = decimal_exponent;
  if (binary_exponent > 0) {
    n.multiply_by_power_of_5(binary_exponent);
    places += binary_exponent;
  } else {
    n.shift_left(-binary_exponent);
  }
  std::string digits = n.decimal();
  if (n.is_zero()) return "0";
  if (places <= 0) {
    digits.append(static_cast<std::size_t>(-places), '0');
  } else {
    if (digits.size() <= static_cast<std::size_t>(places)) {
      digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.') digits.pop_back();
  }
  return negative ? "-" + digits : digits;
}

ExactLimit exact_limit(double value) {
  const ExactValue exact = exact_value(value);
  ExactLimit limit;
  limit.digits = BigNatural(exact.p);
  limit.twos = exact.a;
  limit.fives = exact.b;
  return limit;
}

std::optional<ExactLimit> parse_exact_limit(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '+') at++;
  BigNatural digits;
  int exponent = 0;
  bool any_digit = false;
  bool point = false;
  for (; at < text.size(); at++) {
    const char c = text[at];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    // Past some 1200 significant digits (more than any sum of doubles has,
    // 2^-1074 having 751) nothing more can tell a limit apart; the
    // exponent still counts.
    if (digits.bit_length() < 4000) {
      digits.multiply_by(10);
      digits.add(BigNatural(static_cast<unsigned>(c - '0')));
      if (point) exponent--;
    } else if (!point) {
      exponent++;
    }
  }
  if (!any_digit) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    at++;
    bool minus = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) minus = text[at++] == '-';
    long written = 0;
    bool exponent_digit = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++) {
      exponent_digit = true;
      written = std::min(written * 10 + (text[at] - '0'), 100000L);
    }
    if (!exponent_digit) return std::nullopt;
    exponent += static_cast<int>(minus ? -written : written);
  }
  if (at != text.size()) return std::nullopt;
  // At most LARGEST_COST (1e300): digits * 10^exponent <= 10^300.
  if (!digits.is_zero()) {
    const int length = static_cast<int>(digits.decimal().size());
    if (length + exponent > 301) return std::nullopt;
    if (length + exponent == 301) {
      BigNatural bound(1);
      bound.multiply_by_power_of_5(300 - exponent);
      bound.shift_left(300 - exponent);
      if (compare(digits, bound) > 0) return std::nullopt;
    }
  }
  ExactLimit limit;
  limit.digits = std::move(digits);
  limit.twos = exponent;
  limit.fives = exponent;
  return limit;
}

template <class T>
std::optional<T> scaled_floor(const ExactLimit& limit, int decimal_exponent, int binary_exponent) {
  if (limit.digits.is_zero()) return T(0);
  // digits 2^a 5^b * 2^(d + b2) 5^d; multiplications first, as the floors
  // of the divisions after them compose.
  const int twos = limit.twos + decimal_exponent + binary_exponent;
  const int fives = limit.fives + decimal_exponent;
  BigNatural x = limit.digits;
  if (twos > 0) x.shift_left(twos);
  if (fives > 0) x.multiply_by_power_of_5(fives);
  if (twos < 0) x.shift_right(-twos);
  if (fives < 0) x.divide_by_power_of_5(-fives);
  if (x.bit_length() > value_bits<T>() - 2) return std::nullopt;
  T out(0);
  const auto& limbs = x.limbs();
  if constexpr (is_wide_integer<T>::value) {
    for (std::size_t k = 0; k < limbs.size(); k++) out.set_limb(static_cast<int>(k), limbs[k]);
  } else {
    u128 magnitude = 0;
    for (std::size_t k = limbs.size(); k-- > 0;) magnitude = (magnitude << 64) | limbs[k];
    out = static_cast<T>(magnitude);
  }
  return out;
}

template <class T>
double nearest_double(T scaled, int decimal_exponent, int binary_exponent) {
  if constexpr (!is_wide_integer<T>::value) {
    // One correctly rounded operation on exact operands where there is one:
    // an integer below 2^53 times or over a power of ten up to 10^22, or
    // any integer (converted with one rounding) times a power of two that
    // keeps it a normal double.
    const bool small = scaled > T(-(std::int64_t{1} << 53)) && scaled < T(std::int64_t{1} << 53);
    if (binary_exponent == 0 && small && decimal_exponent >= -22 && decimal_exponent <= 22) {
      const double x = static_cast<double>(scaled);
      return decimal_exponent >= 0 ? x / POWERS_OF_10[decimal_exponent] : x * POWERS_OF_10[-decimal_exponent];
    }
    if (decimal_exponent == 0) {
      if (scaled == T(0)) return 0.0;
      const double x = std::ldexp(static_cast<double>(scaled), -binary_exponent);
      if (std::fabs(x) >= std::numeric_limits<double>::min() && std::isfinite(x)) return x;
    }
  }
  // The C library reads decimals correctly rounded, however long.
  return std::strtod(decimal_text(scaled, decimal_exponent, binary_exponent).c_str(), nullptr);
}

#define COOPT_EXACT_TEXT(T)                                   \
  template std::string decimal_text(T, int, int);            \
  template double nearest_double(T, int, int);                 \
  template std::optional<T> scaled_floor(const ExactLimit&, int, int);
COOPT_EXACT_TEXT(std::int64_t)
COOPT_EXACT_TEXT(__int128)
COOPT_EXACT_TEXT(Int256)
COOPT_EXACT_TEXT(Int1024)
COOPT_EXACT_TEXT(Int3072)
#undef COOPT_EXACT_TEXT

}  // namespace coopt
