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
#include <system_error>
#include <thread>

#include "big_natural.h"
#include "cores.h"
#include "decimal_lexer.h"
#include "decimal_rule.h"
#include "exact_limits.h"
#include "number_tables.h"

namespace coopt {

namespace {

using u128 = unsigned __int128;
using u64 = std::uint64_t;

// From this many cells on, way 3's passes run on two cores where there are
// two: below it a thread's start would take a good part of what it saves.
constexpr std::size_t TWO_CORE_SCALING_CELLS = std::size_t{1} << 20;
// The second core's part of a block of pass 2 on two cores, in bytes of
// scaled values: small beside the matrix (a peak held while the costs are
// given back), large enough that each block's thread is worth its start.
constexpr std::size_t TWO_CORE_PART_BYTES = std::size_t{1} << 19;
// 128- and 256-bit costs are kept as their doubles while at most one cell
// in this many stands for a decimal (listed apart, about 20 or 36 bytes
// each: at most a third or 0.6 of the doubles' bytes, where the table
// would double or quadruple them).
// Uniform reals in [0, 1) have about one in twelve whose shortest text has
// at most 15 digits; read from 17-digit text (marked), about one in a
// hundred.
constexpr std::size_t DECIMAL_CELLS_PER_KEPT_MATRIX = 8;

// The powers of 5 below 2^64 (number_tables.h).
constexpr int MAX_FIVES = LAST_POWER_OF_5_IN_64_BITS;

bool divisible_by_5_to(u64 m, int k) { return m * INVERSES_OF_5.inverse[k] <= INVERSES_OF_5.limit[k]; }

// The exponent of 5 in m > 0 (at most 27 below 2^64), by halving steps.
int fives_in(u64 m) {
  int fives = 0;
  for (const int k : {16, 8, 4, 2, 1}) {
    if (divisible_by_5_to(m, k)) {
      m *= INVERSES_OF_5.inverse[k];
      fives += k;
    }
  }
  return fives;
}


using decimal_rule_detail::TWO_TO_52;

// An exact value of a magnitude before its factors 2 and 5 are taken out:
// digits * 2^twos * 5^fives, digits > 0 (never negative).
using Term = ExactValue;
Term make_term(u64 digits, int twos, int fives) { return {false, digits, twos, fives}; }

// The double's own value.
Term binary_term(double magnitude) {
  const u64 bits = std::bit_cast<u64>(magnitude);
  const int biased = static_cast<int>(bits >> 52);  // magnitude > 0: no sign bit
  const u64 fraction = bits & ((u64{1} << 52) - 1);
  if (biased == 0) return make_term(fraction, -1074, 0);  // subnormal
  return make_term(fraction | (u64{1} << 52), biased - 1075, 0);
}

// The exact value of a finite magnitude > 0 (exact_costs.h); binary tells
// whether it is the double's own value, as binary_term gives it.
[[gnu::always_inline]] inline Term term_of(double magnitude, bool& binary) {
  const std::optional<ShortDecimal> decimal = short_decimal(magnitude);
  binary = !decimal;
  if (decimal) return make_term(decimal->digits, decimal->exponent, decimal->exponent);
  return binary_term(magnitude);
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

// The rows of the costs that scale_consuming uses up: given back to the
// system as soon as their scaled values are written, so that the costs are
// never held twice. Without a matrix (scale_to_integers) it does nothing.
class RowRelease {
 public:
  explicit RowRelease(Matrix<double>* costs) : costs_(costs) {}

  // Whether the costs are the caller's to use up.
  bool consuming() const { return costs_ != nullptr; }
  // The costs whole, moved out of the caller's matrix (left 0 x 0) into
  // taken (0 x 0 before); none given back yet.
  void take_costs(Matrix<double>& taken) {
    std::swap(taken.m_matrix, costs_->m_matrix);
    std::swap(taken.m_rows, costs_->m_rows);
    std::swap(taken.m_columns, costs_->m_columns);
  }

  // The rows before end are written: their whole pages go, in pieces of
  // a huge page or more (and the rest at the last row).
  void up_to(int end) {
    if (costs_ == nullptr || costs_->m_columns == 0) return;
    const std::size_t cells = static_cast<std::size_t>(costs_->m_rows) * static_cast<std::size_t>(costs_->m_columns);
    const char* const first = reinterpret_cast<const char*>(costs_->m_matrix[0]);
    const char* const row_end = reinterpret_cast<const char*>(costs_->m_matrix[end - 1] + costs_->m_columns);
    if (next_ == nullptr) next_ = first;
    if (row_end - next_ < static_cast<std::ptrdiff_t>(HUGE_PAGE_BYTES) && end < costs_->m_rows) return;
    release_zeroed_pages(cells * sizeof(double), next_, row_end);
    next_ = std::max(first, reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(row_end) & ~(PAGE_BYTES - 1)));
    released_ = true;
  }

  // When a way gives up after rows went: those rows back from the scaled
  // values written, N * 10^-k (|N| < 10^15, k <= 22), each by one
  // correctly rounded division of exact operands, which gives the cost
  // itself (the ways accept a cost only when it does).
  void restore(const LargeVector<std::int64_t>& values, int k) {
    if (!released_) return;
    const std::size_t columns = static_cast<std::size_t>(costs_->m_columns);
    for (std::size_t cell = 0; cell < values.size(); cell++) {
      costs_->m_matrix[cell / columns][cell % columns] = static_cast<double>(values[cell]) / POWERS_OF_10[k];
    }
    next_ = nullptr;
    released_ = false;
  }

 private:
  Matrix<double>* costs_;
  const char* next_ = nullptr;  // the first byte not given back
  bool released_ = false;
};

// Way 1. Every cost an integer small enough to be its own scaled value
// (scale 1; the least scale is only needed when the plain one does not
// fit). Writes into scaled.values64 and returns true, or stops at the first
// row with another cost, leaving in values64 the rows before it. A row is
// converted and checked as a whole, without a branch per cost, and then
// appended.
bool plain_integers(const Matrix<double>& costs, ScaledCosts& scaled, RowRelease& release) {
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
    release.up_to(i + 1);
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

// The grid of k places the costs are written on so far: N = cost * 10^k for
// the least k seen to fit, the largest |N|, and the least powers of 2 and 5
// in a nonzero N, so that the common ones can be taken out at the end.
class DecimalGrid {
 public:
  // Continues after the rows of plain integers in values (N for k = 0).
  // Rows given back as they are written come back from values when the
  // grid gives up: every N written is on the grid's current k.
  DecimalGrid(const Matrix<double>& costs, LargeVector<std::int64_t>& values, RowRelease& release)
      : costs_(costs), values_(values), release_(release), formed_(static_cast<std::size_t>(costs.m_columns)) {
    // One of 10^15 or more may stand for another value (47483362231479504
    // for 47483362231479500), but it never stays: the row that stopped the
    // plain integers holds a cost that needs places, which cannot be added
    // to it below 10^15, or one too large to be N.
    for (const std::int64_t n : values_) powers_.note(static_cast<u64>(n < 0 ? -n : n));
  }

  // Writes every row left, then the least scale; other as soon as a cost
  // needs more than the grid can give.
  Decimals run(Width widest, ScaledCosts& scaled) {
    const int columns = costs_.m_columns;  // > 0: an empty matrix is plain
    for (int i = static_cast<int>(values_.size() / static_cast<std::size_t>(columns)); i < costs_.m_rows; i++) {
      if (!write_row(costs_.m_matrix[i])) return give_up(Decimals::other);
      release_.up_to(i + 1);
    }
    if (powers_.largest == 0) return give_up(Decimals::other);  // all zero: plain integers take it
    // 64 bits hold X below 10^15 up to about 2300 rows. Beyond, way 3
    // writes the 128-bit values without holding both widths at once.
    const u64 least_largest = (powers_.largest >> powers_.twos) * INVERSES_OF_5.inverse[powers_.fives];
    if (least_largest > limit64_of(costs_.m_rows)) {
      return give_up(widest <= Width::int64 ? Decimals::too_wide : Decimals::other);
    }
    take_out_common_powers(scaled);
    return Decimals::scaled;
  }

 private:
  static constexpr int NONE = 1000;  // no nonzero N yet

  Decimals give_up(Decimals outcome) {
    release_.restore(values_, k_);
    return outcome;
  }

  // The largest |N| and the least powers of 2 and 5 in a nonzero N.
  struct Powers {
    u64 largest = 0;
    int twos = NONE;
    int fives = NONE;

    void note(u64 magnitude) {
      if (magnitude == 0) return;
      largest = std::max(largest, magnitude);
      twos = std::min(twos, std::countr_zero(magnitude));
      // Counting the fives only matters when they could lower the least.
      if (fives > 0 && (fives > MAX_FIVES || !divisible_by_5_to(magnitude, fives))) fives = fives_in(magnitude);
    }
  };

  // Each row is formed apart and then appended (plain integers leave whole
  // rows), so nothing in the loop waits on the vector. The grid's state
  // lives in locals through the loop (the stores into the row could alias
  // the members), and in the members around a refinement.
  bool write_row(const double* row) {
    std::int64_t* const formed = formed_.data();
    double scale = scale_;
    Powers powers = powers_;
    for (int j = 0; j < costs_.m_columns; j++) {
      const double magnitude = std::fabs(row[j]);
      double n = magnitude * scale;
      if (n < 1e15) n = (n + TWO_TO_52) - TWO_TO_52;
      if (!(n < 1e15 && n / scale == magnitude)) [[unlikely]] {
        powers_ = powers;
        if (!refine(magnitude, j)) return false;
        scale = scale_;
        powers = powers_;
        n = (magnitude * scale + TWO_TO_52) - TWO_TO_52;
        if (!(n < 1e15 && n / scale == magnitude)) return false;
      }
      const std::int64_t whole = static_cast<std::int64_t>(n);
      powers.note(static_cast<u64>(whole));
      formed[j] = row[j] < 0.0 ? -whole : whole;
    }
    powers_ = powers;
    values_.insert(values_.end(), formed_.begin(), formed_.end());
    return true;
  }

  // A finite nonzero cost with more places than k: the grid moves to its
  // places when every N written (the rows before and this row's first
  // `before` cells) stays below 10^15 on it. False when it cannot.
  bool refine(double magnitude, int before) {
    if (!std::isfinite(magnitude) || magnitude == 0.0) return false;
    const Term term = term_of(magnitude);
    const int places = std::max({0, -(term.twos + std::countr_zero(term.digits)),
                                 -(term.fives + fives_in(term.digits))});
    if (places <= k_ || places > 22) return false;
    const double raise = POWERS_OF_10[places - k_];
    if (!(static_cast<double>(powers_.largest) * raise < 1e15)) return false;
    const std::int64_t factor = static_cast<std::int64_t>(raise);
    for (std::int64_t& written : values_) written *= factor;
    for (int j = 0; j < before; j++) formed_[static_cast<std::size_t>(j)] *= factor;
    powers_.largest *= static_cast<u64>(factor);
    if (powers_.twos != NONE) powers_.twos += places - k_;
    if (powers_.fives != NONE) powers_.fives += places - k_;
    k_ = places;
    scale_ = POWERS_OF_10[k_];
    return true;
  }

  // The least scale: 10^k less the powers every N shares, divided out
  // exactly (two's complement keeps the signs).
  void take_out_common_powers(ScaledCosts& scaled) {
    const int twos = powers_.twos;
    const int fives = powers_.fives;
    if (twos > 0 || fives > 0) {
      const u64 inverse = INVERSES_OF_5.inverse[fives];
      for (std::int64_t& n : values_) n = static_cast<std::int64_t>(static_cast<u64>(n >> twos) * inverse);
      powers_.largest = (powers_.largest >> twos) * inverse;
    }
    scaled.decimal_exponent = k_ - fives;
    scaled.binary_exponent = fives - twos;
  }

  const Matrix<double>& costs_;
  LargeVector<std::int64_t>& values_;
  RowRelease& release_;
  std::vector<std::int64_t> formed_;
  int k_ = 0;
  double scale_ = 1.0;  // 10^k
  Powers powers_;
};

Decimals decimals(const Matrix<double>& costs, Width widest, ScaledCosts& scaled, RowRelease& release) {
  return DecimalGrid(costs, scaled.values64, release).run(widest, scaled);
}

}  // namespace

ExactValue exact_value(double cost) {
  ExactValue value;
  if (cost == 0.0) return value;
  value.negative = cost < 0.0;
  const Term term = term_of(std::fabs(cost));
  const int twos = std::countr_zero(term.digits);
  const u64 odd = term.digits >> twos;
  const int fives = fives_in(odd);
  value.digits = odd * INVERSES_OF_5.inverse[fives];
  value.twos = term.twos + twos;
  value.fives = term.fives + fives;
  return value;
}


namespace {

// Way 3. least_a and least_b are the least exponents of 2 and 5 over the
// nonzero exact values; a term of one of them, with the factors below
// those taken out (exactly: its exponents are at least the least ones).
Term reduced_term(Term term, int least_a, int least_b) {
  if (term.twos < least_a) {
    term.digits >>= least_a - term.twos;
    term.twos = least_a;
  }
  if (term.fives < least_b) {
    term.digits *= INVERSES_OF_5.inverse[least_b - term.fives];
    term.fives = least_b;
  }
  return term;
}

// The term's value scaled by 2^-least_a * 5^-least_b, or false past 2^128.
bool scaled_magnitude(Term term, int least_a, int least_b, u128& out) {
  term = reduced_term(term, least_a, least_b);
  u128 x = term.digits;
  const int shift5 = term.fives - least_b;
  const int shift2 = term.twos - least_a;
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
  BigNatural bound(term.digits);
  bound.multiply_by_power_of_5(term.fives - least_b);
  bound.shift_left(term.twos - least_a);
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

// The exact values the largest magnitude stands for in the cells that hold
// it: its own (the rule's), its binary value (a marked cell's), or both.
struct Largest {
  double magnitude = 0.0;
  bool unmarked = false;
  bool marked = false;

  void note(double m, bool is_marked) {
    if (m < magnitude) return;
    if (m > magnitude) *this = {m, false, false};
    (is_marked ? marked : unmarked) = true;
  }
  // The largest of the cells of both: what noting them all in one would give.
  void merge(const Largest& other) {
    if (other.magnitude < magnitude) return;
    if (other.magnitude > magnitude) {
      *this = other;
      return;
    }
    unmarked |= other.unmarked;
    marked |= other.marked;
  }
  std::vector<Term> terms() const {
    std::vector<Term> out;
    if (unmarked) out.push_back(term_of(magnitude));
    if (marked) out.push_back(binary_term(magnitude));
    return out;
  }
};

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
    T x(static_cast<__int128>(term.digits));
    for (int fives = term.fives - least_b; fives > 0; fives -= MAX_FIVES) {
      multiply_in_place(x, static_cast<u64>(POWERS_OF_5.value[std::min(fives, MAX_FIVES)]));
    }
    shift_left_in_place(x, term.twos - least_a);
    return x;
  } else {
    using U = std::conditional_t<sizeof(T) == 8, u64, u128>;
    U m = term.digits;
    if (term.fives > least_b) m *= static_cast<U>(POWERS_OF_5.value[term.fives - least_b]);
    m <<= term.twos - least_a;
    return static_cast<T>(m);
  }
}

// Pass 2 over rows first..last - 1: their scaled values, exactly, into out.
template <class T>
void scaled_rows(const ExactTerms& terms, int first, int last, T* out) {
  const Matrix<double>& costs = terms.costs;
  for (int i = first; i < last; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < costs.m_columns; j++, out++) {
      if (row[j] == 0.0) {
        *out = T(0);
        continue;
      }
      const T magnitude = scaled_value<T>(terms.term(i, j), terms.least_a, terms.least_b);
      *out = row[j] < 0.0 ? -magnitude : magnitude;
    }
  }
}

// Pass 2 of a large matrix on two cores: blocks of rows in two parts, the
// first appended row by row as one core computes it, the second computed
// meanwhile by the other core into a small buffer and appended after it
// (the values are the rows' own, whoever computes them), the costs given
// back block by block. The buffer and the one row are all the memory it
// adds. False, having written nothing, when no second thread starts at the
// first block.
template <class T>
bool write_scaled_on_two_cores(const ExactTerms& terms, LargeVector<T>& values, RowRelease& release) {
  const int rows = terms.costs.m_rows;
  const std::size_t columns = static_cast<std::size_t>(terms.costs.m_columns);
  const int part_rows = static_cast<int>(std::max<std::size_t>(1, TWO_CORE_PART_BYTES / sizeof(T) / columns));
  std::vector<T> formed(columns);
  std::vector<T> second_part(static_cast<std::size_t>(part_rows) * columns);
  for (int first = 0; first < rows; first += 2 * part_rows) {
    const int middle = std::min(rows, first + part_rows);
    const int last = std::min(rows, middle + part_rows);
    const auto scale_second = [&] { scaled_rows(terms, middle, last, second_part.data()); };
    std::thread second;
    try {
      second = std::thread(scale_second);
    } catch (const std::system_error&) {
      if (first == 0) return false;
      scale_second();
    }
    for (int i = first; i < middle; i++) {
      scaled_rows(terms, i, i + 1, formed.data());
      values.insert(values.end(), formed.begin(), formed.end());
    }
    if (second.joinable()) second.join();
    values.insert(values.end(), second_part.begin(),
                  second_part.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(last - middle) * columns));
    release.up_to(last);
  }
  return true;
}

// Pass 2: the scaled values, exactly, row by row.
template <class T>
void write_scaled(const ExactTerms& terms, LargeVector<T>& values, RowRelease& release) {
  const Matrix<double>& costs = terms.costs;
  reserve_cells(values, costs);
  const std::size_t cells = static_cast<std::size_t>(costs.m_rows) * static_cast<std::size_t>(costs.m_columns);
  if (cells >= TWO_CORE_SCALING_CELLS && usable_cores() >= 2 && write_scaled_on_two_cores(terms, values, release)) {
    return;
  }
  std::vector<T> formed(static_cast<std::size_t>(costs.m_columns));
  for (int i = 0; i < costs.m_rows; i++) {
    scaled_rows(terms, i, i + 1, formed.data());
    values.insert(values.end(), formed.begin(), formed.end());
    release.up_to(i + 1);
  }
}

// What pass 1 finds: the least exponents of 2 and 5 over the nonzero cells
// (both INT_MAX while none has been seen), the largest magnitude, and a bit
// per cell, set when pass 2 is to take the cost's binary value.
struct ExactScan {
  int least_a = INT_MAX;
  int least_b = INT_MAX;
  Largest largest;
  std::vector<u64> binary_cells;
  std::size_t decimal_cells = 0;  // the nonzero cells whose bit is not set

  // Takes in the exponents and largest of a scan of other rows (the bits
  // are shared): each is a least or a largest, so the order of the rows
  // does not matter.
  void merge(const ExactScan& other) {
    least_a = std::min(least_a, other.least_a);
    least_b = std::min(least_b, other.least_b);
    largest.merge(other.largest);
    decimal_cells += other.decimal_cells;
  }
};

// Lowers least_a and least_b so that the scaled value of term is an integer.
// Both only ever decrease.
[[gnu::always_inline]] inline void lower_least_exponents(const Term& term, int& least_a, int& least_b) {
  least_a = std::min(least_a, term.twos + std::countr_zero(term.digits));
  // Counting the fives only matters when they could lower least_b.
  if (term.fives < least_b) {
    const long below = static_cast<long>(least_b) - term.fives;
    if (below > MAX_FIVES || !divisible_by_5_to(term.digits, static_cast<int>(below))) {
      least_b = std::min(least_b, term.fives + fives_in(term.digits));
    }
  }
}

// Pass 1 over one row, whose first cell is cell row_start. The scan's state
// is worked on in locals and written back at the end, so that the stores to
// the bits do not make the compiler reload it cell by cell. A bit is only
// ever set, never cleared. False when a cost is not finite.
bool scan_row(const double* row, std::size_t row_start, int columns, const BinaryCells& marked_binary,
              ExactScan& scan, u64* bits) {
  int least_a = scan.least_a;
  int least_b = scan.least_b;
  Largest largest = scan.largest;
  std::size_t decimal_cells = scan.decimal_cells;
  for (int j = 0; j < columns; j++) {
    if (!std::isfinite(row[j])) return false;
    if (row[j] == 0.0) continue;
    const double magnitude = std::fabs(row[j]);
    const std::size_t k = row_start + static_cast<std::size_t>(j);
    const bool is_marked = marked_binary.marked(k);
    largest.note(magnitude, is_marked);
    bool binary = true;
    const Term term = is_marked ? binary_term(magnitude) : term_of(magnitude, binary);
    bits[k / 64] |= static_cast<u64>(binary) << (k % 64);
    decimal_cells += !binary;
    lower_least_exponents(term, least_a, least_b);
  }
  scan.decimal_cells = decimal_cells;
  scan.least_a = least_a;
  scan.least_b = least_b;
  scan.largest = largest;
  return true;
}

// Whether every candidate for the largest scaled value seen so far fits the
// 64-bit limit for rows rows. Needs at least one nonzero cell seen.
bool largest_fits_int64(const ExactScan& scan, int rows) {
  for (const Term& term : scan.largest.terms()) {
    u128 so_far = 0;
    if (!scaled_magnitude(term, scan.least_a, scan.least_b, so_far) || so_far > limit64_of(rows)) return false;
  }
  return true;
}

// Pass 1 over rows first..last - 1 into scan, its bits into bits (the
// scan of every row's). False when a cost is not finite, or when widest
// allows no more than 64 bits and the largest scaled value of these rows is
// already past them (the whole matrix's is then too).
bool scan_rows(const Matrix<double>& costs, int first, int last, Width widest, const BinaryCells& marked_binary,
               ExactScan& scan, u64* bits) {
  for (int i = first; i < last; i++) {
    const std::size_t row_start = static_cast<std::size_t>(i) * static_cast<std::size_t>(costs.m_columns);
    if (!scan_row(costs.m_matrix[i], row_start, costs.m_columns, marked_binary, scan, bits)) return false;
    // The largest scaled value only grows as cells are added (a larger
    // largest, smaller least exponents): once past 64 bits it stays there,
    // and a caller that takes nothing wider need not wait for the end.
    if (widest <= Width::int64 && scan.least_a != INT_MAX && !largest_fits_int64(scan, costs.m_rows)) {
      return false;
    }
  }
  return true;
}

// Pass 1 of a large matrix on two cores: the rows in two contiguous parts,
// split at a multiple of 64 rows so that no word of bits holds cells of
// both. The scan is the one a single core makes (see ExactScan::merge).
// False, having scanned nothing, when the matrix is too small to be worth
// a thread or no second core is there; else ok says what scan_rows does.
bool scan_rows_on_two_cores(const Matrix<double>& costs, Width widest, const BinaryCells& marked_binary,
                            ExactScan& scan, bool& ok) {
  const std::size_t cells = static_cast<std::size_t>(costs.m_rows) * static_cast<std::size_t>(costs.m_columns);
  const int middle = (costs.m_rows / 2) & ~63;
  if (cells < TWO_CORE_SCALING_CELLS || middle == 0 || usable_cores() < 2) return false;
  u64* const bits = scan.binary_cells.data();
  ExactScan second_part;
  bool second_ok = true;
  const auto scan_second = [&] {
    second_ok = scan_rows(costs, middle, costs.m_rows, widest, marked_binary, second_part, bits);
  };
  std::thread second;
  try {
    second = std::thread(scan_second);
  } catch (const std::system_error&) {
    scan_second();
  }
  ok = scan_rows(costs, 0, middle, widest, marked_binary, scan, bits);
  if (second.joinable()) second.join();
  ok = ok && second_ok;
  scan.merge(second_part);
  return true;
}

// Pass 1: the least exponents of 2 and 5, and the largest magnitude, whose
// exact value is the largest (a value lies within its double's rounding
// interval, and those do not overlap), so that the largest scaled value
// and with it the width are known before anything is written.
// A bit per cell remembers the costs that stand for their binary value
// (the marked ones, and those whose double has no short decimal: reals of
// 17 digits, most of them), so that pass 2 takes their bits as they stand.
// A marked cell may share the largest magnitude with one that is not, and
// the two values differ: both are kept in view.
// Nothing when a cost is not finite, or when widest allows no more than 64
// bits and the largest scaled value is already past them.
std::optional<ExactScan> scan_exact_terms(const Matrix<double>& costs, Width widest,
                                          const BinaryCells& marked_binary) {
  ExactScan scan;
  const std::size_t cells = static_cast<std::size_t>(costs.m_rows) * static_cast<std::size_t>(costs.m_columns);
  scan.binary_cells.assign(cells / 64 + 1, 0);
  bool ok = true;
  if (!scan_rows_on_two_cores(costs, widest, marked_binary, scan, ok)) {
    ok = scan_rows(costs, 0, costs.m_rows, widest, marked_binary, scan, scan.binary_cells.data());
  }
  if (!ok) return std::nullopt;
  if (scan.least_a == INT_MAX) scan.least_a = scan.least_b = 0;  // all zero
  return scan;
}

// The narrowest width that holds the largest scaled value; never below int64.
Width width_of_scan(const ExactScan& scan, int rows) {
  Width width = Width::int64;
  for (const Term& term : scan.largest.terms()) {
    width = std::max(width, width_of_largest(term, scan.least_a, scan.least_b, rows));
  }
  return width;
}

// Pass 2 into the one vector of scaled that matches its width.
void write_at_width(const ExactTerms& terms, ScaledCosts& scaled, RowRelease& release) {
  switch (scaled.width) {
    case Width::int64: write_scaled(terms, scaled.values64, release); break;
    case Width::int128: write_scaled(terms, scaled.values128, release); break;
    case Width::int256: write_scaled(terms, scaled.values256, release); break;
    case Width::int1024: write_scaled(terms, scaled.values1024, release); break;
    case Width::int3072: write_scaled(terms, scaled.values3072, release); break;
  }
}

// Whether 128- or 256-bit scaled costs are better held as their doubles: their
// scale's power of 5 fits 64 bits, so that a binary value's scaled value is
// one product and a shift of its double, and at most one cell in
// DECIMAL_CELLS_PER_KEPT_MATRIX stands for a decimal (listed apart at
// about 20 or 36 bytes each).
bool keeps_doubles(const ExactScan& scan, const Matrix<double>& costs, Width width) {
  if (width != Width::int128 && width != Width::int256) return false;
  const std::size_t cells = static_cast<std::size_t>(costs.m_rows) * static_cast<std::size_t>(costs.m_columns);
  return scan.least_b <= 0 && -scan.least_b <= MAX_FIVES &&
         scan.decimal_cells <= cells / DECIMAL_CELLS_PER_KEPT_MATRIX;
}

// The decimal cells of rows first..last - 1 (each nonzero cell whose bit
// is not set), appended to part: their columns and scaled values, and each
// row's end in part.first.
template <class T>
void list_decimal_cells(const ExactTerms& terms, const std::uint64_t* bits, int first, int last,
                        DecimalCells<T>& part) {
  const Matrix<double>& costs = terms.costs;
  for (int i = first; i < last; i++) {
    const double* row = costs.m_matrix[i];
    const std::size_t row_start = static_cast<std::size_t>(i) * static_cast<std::size_t>(costs.m_columns);
    for (int j = 0; j < costs.m_columns; j++) {
      const std::size_t k = row_start + static_cast<std::size_t>(j);
      if (row[j] == 0.0 || ((bits[k / 64] >> (k % 64)) & 1) != 0) continue;
      const T magnitude = scaled_value<T>(terms.term(i, j), terms.least_a, terms.least_b);
      part.columns.push_back(j);
      part.values.push_back(row[j] < 0.0 ? -magnitude : magnitude);
    }
    part.first.push_back(part.columns.size());
  }
}

// Every row's decimal cells into decimals, count of them in all. On one
// core: a second core's part would be a second list while the two are
// joined, and its thread's heap would keep that memory to the peak after.
template <class T>
void list_decimal_cells(const ExactTerms& terms, const std::uint64_t* bits, std::size_t count,
                        DecimalCells<T>& decimals) {
  const int rows = terms.costs.m_rows;
  decimals.first.reserve(static_cast<std::size_t>(rows) + 1);
  decimals.columns.reserve(count);
  decimals.values.reserve(count);
  decimals.first.push_back(0);
  list_decimal_cells(terms, bits, 0, rows, decimals);
}

// The costs kept as their doubles (keeps_doubles): the decimal cells'
// scaled values listed, row by row, then the doubles and the bits moved in.
template <class T>
std::shared_ptr<const ScaledCosts::BinaryDoubles<T>> kept_doubles(const ExactTerms& terms, ExactScan& scan,
                                                                  RowRelease& release) {
  auto kept = std::make_shared<ScaledCosts::BinaryDoubles<T>>();
  list_decimal_cells(terms, scan.binary_cells.data(), scan.decimal_cells, kept->decimals);
  kept->scale.power_of_5 = static_cast<std::uint64_t>(POWERS_OF_5.value[-terms.least_b]);
  kept->scale.twos = -terms.least_a;
  kept->binary_bits = std::move(scan.binary_cells);
  release.take_costs(kept->doubles);
  return kept;
}

// Every cost scaled exactly by S = 2^-least_a * 5^-least_b, at the narrowest
// width that holds them all; nothing when that is wider than widest or a
// cost is not finite.
std::optional<ScaledCosts> exact_values(const Matrix<double>& costs, Width widest,
                                        const BinaryCells& marked_binary, RowRelease& release,
                                        const WideCostsHook& before_release) {
  std::optional<ExactScan> scan = scan_exact_terms(costs, widest, marked_binary);
  if (!scan) return std::nullopt;
  const Width width = width_of_scan(*scan, costs.m_rows);
  if (width > widest) return std::nullopt;
  ScaledCosts scaled = empty_scaled(costs);
  scaled.decimal_exponent = -scan->least_b;  // S = 2^-least_a * 5^-least_b
  scaled.binary_exponent = scan->least_b - scan->least_a;
  scaled.width = width;
  if (width > Width::int64 && before_release) before_release(costs, width);
  const ExactTerms terms{costs, scan->binary_cells, scan->least_a, scan->least_b};
  if (release.consuming() && keeps_doubles(*scan, costs, width)) {
    // Binary values are their doubles times a power of 5, shifted: a
    // consumed matrix is kept as it is rather than written again at twice
    // (or four times) its size.
    if (width == Width::int128) {
      scaled.binary_doubles128 = kept_doubles<__int128>(terms, *scan, release);
    } else {
      scaled.binary_doubles256 = kept_doubles<Int256>(terms, *scan, release);
    }
    return scaled;
  }
  write_at_width(terms, scaled, release);
  return scaled;
}

// The three ways in turn, the costs given back as release says.
std::optional<ScaledCosts> scale_with(const Matrix<double>& costs, Width widest, const BinaryCells& binary_cells,
                                      RowRelease& release, const WideCostsHook& before_release) {
  {
    // Way 1 holds for marked cells too: a double that is an integer is its
    // own binary value. Way 2 takes every cost as a decimal.
    ScaledCosts scaled = empty_scaled(costs);
    if (plain_integers(costs, scaled, release)) return scaled;
    if (binary_cells.empty()) {
      switch (decimals(costs, widest, scaled, release)) {
        case Decimals::scaled: return scaled;
        case Decimals::too_wide: return std::nullopt;
        case Decimals::other: break;
      }
    } else {
      // Way 3 reads every row again.
      release.restore(scaled.values64, 0);
    }
  }
  return exact_values(costs, widest, binary_cells, release, before_release);
}

}  // namespace

std::optional<ScaledCosts> scale_to_integers(const Matrix<double>& costs, Width widest,
                                             const BinaryCells& binary_cells) {
  RowRelease keep(nullptr);
  return scale_with(costs, widest, binary_cells, keep, {});
}

ScaledCosts scale_consuming(Matrix<double>& costs, const BinaryCells& binary_cells,
                            const WideCostsHook& before_release) {
  RowRelease release(&costs);
  // Every finite cost has a scale in the widest integers.
  std::optional<ScaledCosts> scaled = scale_with(costs, Width::int3072, binary_cells, release, before_release);
  costs = Matrix<double>();
  return std::move(scaled).value();
}

ExactLimit exact_limit(double value) {
  const ExactValue exact = exact_value(value);
  ExactLimit limit;
  limit.negative = exact.negative;
  limit.digits = BigNatural(exact.digits);
  limit.twos = exact.twos;
  limit.fives = exact.fives;
  return limit;
}

std::optional<ExactLimit> parse_exact_limit(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const DecimalToken token = lex_decimal(begin, end);
  if (token.status != DecimalToken::Status::ok || token.end != end) return std::nullopt;
  ExactLimit limit;
  limit.negative = token.negative;
  // Past some 1200 significant digits (more than any sum of doubles has,
  // 2^-1074 having 751) nothing more can tell a limit apart: a digit is
  // dropped, and the ones kept weigh ten times more.
  std::int64_t exponent = token.exponent;
  for (const char* c = token.mantissa_begin; c < token.mantissa_end; c++) {
    if (*c == '.') continue;
    if (limit.digits.bit_length() < 4000) {
      limit.digits.multiply_by(10);
      limit.digits.add(BigNatural(static_cast<unsigned>(*c - '0')));
    } else {
      exponent++;
    }
  }
  if (limit.digits.is_zero()) limit.negative = false;  // -0 is 0
  // |exponent| <= EXPONENT_CAP + the digits of the text: an int.
  limit.twos = static_cast<int>(exponent);
  limit.fives = static_cast<int>(exponent);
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

#define COOPT_SCALED_FLOOR(T) template std::optional<T> scaled_floor(const ExactLimit&, int, int);
COOPT_SCALED_FLOOR(std::int64_t)
COOPT_SCALED_FLOOR(__int128)
COOPT_SCALED_FLOOR(Int256)
COOPT_SCALED_FLOOR(Int1024)
COOPT_SCALED_FLOOR(Int3072)
#undef COOPT_SCALED_FLOOR

}  // namespace coopt
