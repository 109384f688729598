// The solve for integer costs, with the adjustments kept as offsets.
//
// When every cost is an integer of magnitude at most 2^50, and as long as
// the adjustments of the whole run add up to at most 2^50, every value the
// literal steps ever compute is an integer below 2^52 in magnitude: doubles
// hold those exactly, so no operation rounds and the order in which the
// additions and subtractions reach a cell does not matter. The cell (i, j)
// then always equals
//     base(i, j) + row_added[i] - column_added[j],
// base being the matrix after step 1-2, row_added the adjustments made while
// row i was covered, column_added those made while column j was uncovered.
// An adjustment costs a scan of the uncovered rows' levels (often none: the
// offer just before it found the least) instead of a pass over the matrix;
// a covered row receives the phase's adjustments as one sum when the phase
// ends.
//
// Step 4 needs, for each uncovered row, its least value over the uncovered
// columns (earliest column on ties; the row has a zero when that is 0).
// Three facts keep that cheap:
//   - a column that has never held a star is uncovered at every adjustment,
//     so all such columns (the set N) have received the same total; within a
//     row their order is the order of base, fixed for the whole run. Each
//     row keeps its least column over N, recomputed only when that column
//     gets a star (it then leaves N for good);
//   - within a phase every uncovered cell of an uncovered row drops by the
//     same amount at each adjustment, so a row's least column changes only
//     when a star column is uncovered and offered to it;
//   - between two adjustments only the zeros matter: the least of a row
//     without one is read only to choose the next adjustment. A newly
//     uncovered column that no adjustment has reached yet holds its zeros
//     exactly where base holds a 0, so it is offered there at once (each
//     column lists those rows) and to every row just before the next
//     adjustment. Offers are order-free, the least (value, column) winning,
//     so the late ones give the same rows' views. Tied integers rarely need
//     an adjustment, and then a phase costs about the zeros it visits
//     rather than rows times columns.
// Values are compared as levels, value + total adjustment so far, which stay
// fixed while a row is uncovered; a row holds a zero when its level equals
// the total.
//
// The choices are the literal ones: the first uncovered row holding a zero,
// at its earliest zero column; else the least value, earliest in row-major
// order. Cells that no adjustment ever reached keep their exact bits
// (a -0 stays -0), all others are recomputed exactly at the end.
#include "integer_solve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "column_copies.h"
#include "exact_limits.h"
#include "least_columns.h"
#include "munkres.h"

namespace coopt {
namespace {

constexpr double NO_LEVEL = std::numeric_limits<double>::infinity();
// takes_zero_before_ of a row that would take any listed zero.
constexpr int NO_LIMIT = std::numeric_limits<int>::max();
// least_level_known_ when no offer to every row has found it since a level
// changed.
constexpr double UNKNOWN = std::numeric_limits<double>::quiet_NaN();
// Offers read floats only where every cost (after step 1-2) is below 2^24,
// and 16-bit floors clamped here.
constexpr double FLOAT_EXACT = 16777216.0;
constexpr std::uint16_t CLAMP = 65535;
// How many least columns in N each row lists.
constexpr int LISTED = 32;

#ifdef __SSE2__
// The low halves of the four 64-bit lanes of a and b (masks: all ones or
// none), as four 32-bit lanes.
__m128i narrow_masks(__m128d a, __m128d b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

void load_pair(const double* column, __m128d& low, __m128d& high) {
  low = _mm_loadu_pd(column);
  high = _mm_loadu_pd(column + 2);
}

// Float columns hold integers below 2^24, so converted exactly.
void load_pair(const float* column, __m128d& low, __m128d& high) {
  const __m128 c = _mm_loadu_ps(column);
  low = _mm_cvtps_pd(c);
  high = _mm_cvtps_pd(_mm_movehl_ps(c, c));
}

__m128d select(__m128d mask, __m128d yes, __m128d no) {
  return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// Bit k set where lane k of the four rows (level0 low, high, then level1)
// equals total.
inline unsigned lanes_at(__m128d level0, __m128d level1, __m128d total) {
  return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(level0, total))) |
         static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(level1, total))) << 2;
}

// The offers of one exact column (float or double) to four rows at a time,
// branch-free. It writes the rows' thresholds, levels and level columns in
// place and keeps a thorough offer's least level in two accumulators; the
// caller queues the rows whose bits offer returns. Invariant: after
// offer(i), rows i..i+3 hold exactly what offering them one by one would.
template <bool thorough, typename Value>
class FourRowOffer {
 public:
  FourRowOffer(const Value* column, double shift, double total, int column_index, double* levels,
               double* thresholds, int* level_columns, const double* adds)
      : column_(column), levels_(levels), thresholds_(thresholds), level_columns_(level_columns),
        adds_(adds), shift_(_mm_set1_pd(shift)), total_(_mm_set1_pd(total)),
        column_index_(_mm_set1_epi32(column_index)), low0_(_mm_set1_pd(NO_LEVEL)), low1_(low0_) {}

  // Offers rows i..i+3; returns the bits of those to queue at the total.
  unsigned offer(int i) {
    Lanes r;
    load_pair(column_ + i, r.value0, r.value1);
    r.value0 = _mm_sub_pd(r.value0, shift_);
    r.value1 = _mm_sub_pd(r.value1, shift_);
    r.threshold0 = _mm_loadu_pd(thresholds_ + i);
    r.threshold1 = _mm_loadu_pd(thresholds_ + i + 2);
    if constexpr (!thorough) {
      if (none_reach_threshold(r)) return 0;
    }
    r.level0 = _mm_loadu_pd(levels_ + i);
    r.level1 = _mm_loadu_pd(levels_ + i + 2);
    r.held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(level_columns_ + i));
    const __m128i gains = gaining_lanes(r);
    if (_mm_movemask_epi8(gains) == 0) {
      if constexpr (thorough) {
        take_least(r.level0, r.level1);
        return lanes_at(r.level0, r.level1, total_);
      }
      return 0;
    }
    return write_gains(i, gains, r);
  }

  // The least level seen by a thorough offer (NO_LEVEL otherwise).
  double least() const {
    const __m128d low = _mm_min_pd(low0_, low1_);
    return std::min(_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)));
  }

 private:
  // Four rows as loaded: offered values (cost - shift), thresholds,
  // levels, and level columns (held).
  struct Lanes {
    __m128d value0, value1, threshold0, threshold1, level0, level1;
    __m128i held;
  };

  static bool none_reach_threshold(const Lanes& r) {
    return _mm_movemask_pd(_mm_or_pd(_mm_cmple_pd(r.value0, r.threshold0),
                                     _mm_cmple_pd(r.value1, r.threshold1))) == 0;
  }

  // All ones in the 32-bit lanes of rows that gain: value below the
  // threshold, or equal to it in an earlier column than the level column.
  __m128i gaining_lanes(const Lanes& r) const {
    const __m128i below = narrow_masks(_mm_cmplt_pd(r.value0, r.threshold0), _mm_cmplt_pd(r.value1, r.threshold1));
    const __m128i equal = narrow_masks(_mm_cmpeq_pd(r.value0, r.threshold0), _mm_cmpeq_pd(r.value1, r.threshold1));
    return _mm_or_si128(below, _mm_and_si128(equal, _mm_cmplt_epi32(column_index_, r.held)));
  }

  void take_least(__m128d level0, __m128d level1) {
    low0_ = _mm_min_pd(low0_, level0);
    low1_ = _mm_min_pd(low1_, level1);
  }

  // Stores the gaining rows' new threshold, level and level column (the
  // others keep theirs); returns the bits of the rows now at the total.
  // Rows already at the total are queued again: the same bit, and
  // takes_zero_before their level column again.
  unsigned write_gains(int i, __m128i gains, const Lanes& r) {
    const __m128d g0 = _mm_castsi128_pd(_mm_unpacklo_epi32(gains, gains));
    const __m128d g1 = _mm_castsi128_pd(_mm_unpackhi_epi32(gains, gains));
    const __m128d candidate0 = _mm_add_pd(r.value0, _mm_loadu_pd(adds_ + i));
    const __m128d candidate1 = _mm_add_pd(r.value1, _mm_loadu_pd(adds_ + i + 2));
    _mm_storeu_pd(thresholds_ + i, select(g0, r.value0, r.threshold0));
    _mm_storeu_pd(thresholds_ + i + 2, select(g1, r.value1, r.threshold1));
    const __m128d n0 = select(g0, candidate0, r.level0);
    const __m128d n1 = select(g1, candidate1, r.level1);
    _mm_storeu_pd(levels_ + i, n0);
    _mm_storeu_pd(levels_ + i + 2, n1);
    if constexpr (thorough) take_least(n0, n1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(level_columns_ + i),
                     _mm_or_si128(_mm_and_si128(gains, column_index_), _mm_andnot_si128(gains, r.held)));
    return lanes_at(n0, n1, total_);
  }

  const Value* column_;
  double* levels_;
  double* thresholds_;
  int* level_columns_;
  const double* adds_;
  __m128d shift_;
  __m128d total_;
  __m128i column_index_;
  __m128d low0_;  // the least levels of a thorough offer, by lane
  __m128d low1_;
};
#endif

// The least of values[i0..i1) (compared as numbers: a -0 and a +0 count
// as equal).
double least_level(const std::vector<double>& values, int i0, int i1) {
  const int n = i1;
  double least = std::numeric_limits<double>::infinity();
  int i = i0;
#ifdef __SSE2__
  __m128d low = _mm_set1_pd(least);
  __m128d low2 = low;
  for (; i + 4 <= n; i += 4) {
    low = _mm_min_pd(low, _mm_loadu_pd(&values[i]));
    low2 = _mm_min_pd(low2, _mm_loadu_pd(&values[i + 2]));
  }
  low = _mm_min_pd(low, low2);
  least = std::min(_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)));
#endif
  for (; i < n; i++) least = values[i] < least ? values[i] : least;
  return least;
}

// The first i in [i0, i1) where values[i] == target, or i1.
int first_equal(const std::vector<double>& values, double target, int i0, int i1) {
  int i = i0;
#ifdef __SSE2__
  const __m128d t = _mm_set1_pd(target);
  for (; i + 4 <= i1; i += 4) {
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(&values[i]), t))) |
        static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(&values[i + 2]), t))) << 2;
    if (mask != 0) return i + __builtin_ctz(mask);
  }
#endif
  for (; i < i1; i++) {
    if (values[i] == target) return i;
  }
  return i1;
}

// Calls visit(i) for every i in [i0, i1) where values[i] == target,
// ascending.
template <typename Visit>
void for_each_equal(const std::vector<double>& values, double target, int i0, int i1, Visit visit) {
  const int n = i1;
  int i = i0;
#ifdef __SSE2__
  const __m128d t = _mm_set1_pd(target);
  for (; i + 4 <= n; i += 4) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(&values[i]), t))) |
                    static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(&values[i + 2]), t))) << 2;
    for (; mask != 0; mask &= mask - 1) visit(i + __builtin_ctz(mask));
  }
#endif
  for (; i < n; i++) {
    if (values[i] == target) visit(i);
  }
}

// Whether every cost is an integer of magnitude at most 2^50 (what
// is_small_integer accepts), and if so each row's least value. Of a -0 and
// a +0 either may come out: step 1-2 treats them alike.
bool small_integer_row_minima(const Matrix<double>& m, std::vector<double>& minimum) {
  minimum.resize(m.m_rows);
  for (int i = 0; i < m.m_rows; i++) {
    const double* row = m.m_matrix[i];
    double least = row[0];
    int j = 0;
#ifdef __SSE2__
    // |x| <= 2^50 is an integer when adding 1.5 * 2^52 (which leaves no
    // fractional bit) and subtracting it again, both exact for integers,
    // gives x back.
    const __m128d limit = _mm_set1_pd(EXACT_LIMIT);
    const __m128d to_integer = _mm_set1_pd(6755399441055744.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d ok = _mm_cmpeq_pd(_mm_setzero_pd(), _mm_setzero_pd());
    __m128d low = _mm_set1_pd(least);
    __m128d low2 = low;
    for (; j + 4 <= m.m_columns; j += 4) {
      const __m128d x = _mm_loadu_pd(row + j);
      const __m128d y = _mm_loadu_pd(row + j + 2);
      ok = _mm_and_pd(ok, _mm_cmple_pd(_mm_andnot_pd(sign, x), limit));
      ok = _mm_and_pd(ok, _mm_cmple_pd(_mm_andnot_pd(sign, y), limit));
      ok = _mm_and_pd(ok, _mm_cmpeq_pd(_mm_sub_pd(_mm_add_pd(x, to_integer), to_integer), x));
      ok = _mm_and_pd(ok, _mm_cmpeq_pd(_mm_sub_pd(_mm_add_pd(y, to_integer), to_integer), y));
      low = _mm_min_pd(low, x);
      low2 = _mm_min_pd(low2, y);
    }
    if (_mm_movemask_pd(ok) != 3) return false;
    low = _mm_min_pd(low, low2);
    least = std::min(least, std::min(_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low))));
#endif
    for (; j < m.m_columns; j++) {
      if (!is_small_integer(row[j])) return false;
      if (row[j] < least) least = row[j];
    }
    minimum[i] = least;
  }
  return true;
}

// Sets out to the columns where row holds a 0 (or -0), ascending.
void zero_columns(const double* row, int columns, std::vector<int>& out) {
  out.clear();
  int j = 0;
#ifdef __SSE2__
  const __m128d zero = _mm_setzero_pd();
  for (; j + 4 <= columns; j += 4) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(row + j), zero))) |
                    static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(row + j + 2), zero))) << 2;
    for (; mask != 0; mask &= mask - 1) out.push_back(j + __builtin_ctz(mask));
  }
#endif
  for (; j < columns; j++) {
    if (row[j] == 0.0) out.push_back(j);
  }
}

}  // namespace

IntegerSolve::IntegerSolve(Munkres& steps)
    : steps_(steps),
      base_(steps.cost_.m_matrix),
      rows_(steps.rows_),
      columns_(steps.columns_),
      least_level_known_(UNKNOWN) {}

IntegerSolve::Outcome IntegerSolve::run() {
  if (!reduce_and_star()) return Outcome::not_eligible;
  start_n();
  start_views();
  for (;;) {
    // Step 3.
    steps_.check_stop();
    steps_.report_progress(stars_);
    if (stars_ >= rows_) break;
    start_phase();
    if (!run_phase()) return Outcome::continue_at_step4;
    end_phase();
  }
  write_back();
  return Outcome::solved;
}

// Step 1-2, the same operations on every cell as step12, in fewer passes
// (a row is finished while it is still in the cache): each row reduced by
// its least value unless that is 0; on square matrices each column by
// its least positive value; then each row stars its first zero in a
// column without a star. Each column lists the rows where it holds a 0,
// if they are few (a column with more is always offered to every row).
// False, having touched nothing, when the costs are not small integers.
bool IntegerSolve::reduce_and_star() {
  std::vector<double> row_minimum;
  if (!small_integer_row_minima(steps_.cost_, row_minimum)) return false;
  const bool square = rows_ == columns_;
  zero_list_limit_ = std::max(16, rows_ / 8);
  zeros_in_column_.assign(columns_, std::vector<int>());
  zeros_listed_.assign(columns_, 1);
  for (int i = 0; i < rows_; i++) {
    double* row = base_[i];
    const double least = row_minimum[i];
    if (least != 0.0) {
      for (int j = 0; j < columns_; j++) row[j] = row[j] - least;
    }
    if (!square) {
      finish_row(i);
    } else if (i == 0) {
      column_minimum_.assign(row, row + columns_);
    } else {
      for (int j = 0; j < columns_; j++) column_minimum_[j] = row[j] < column_minimum_[j] ? row[j] : column_minimum_[j];
    }
  }
  if (square) {
    for (int j = 0; j < columns_; j++) {
      if (column_minimum_[j] > 0.0) {
        column_reduced_ = true;
      } else {
        column_minimum_[j] = 0.0;
      }
    }
    for (int i = 0; i < rows_; i++) finish_row(i);
  }
  return true;
}

// Row i after its row reduction: the column reduction, its star, its zeros
// listed.
void IntegerSolve::finish_row(int i) {
  double* row = base_[i];
  if (column_reduced_) {
    for (int j = 0; j < columns_; j++) {
      if (column_minimum_[j] > 0.0) row[j] = row[j] - column_minimum_[j];
    }
  }
  zero_columns(row, columns_, row_zeros_);
  for (int j : row_zeros_) {
    if (steps_.star_in_col_[j] < 0) {
      steps_.star_in_row_[i] = j;
      steps_.star_in_col_[j] = i;
      break;
    }
  }
  list_row_zeros(i);
}

// Row i joins the lists of the columns where it holds a 0; a column whose
// list would pass the limit is no longer listed.
void IntegerSolve::list_row_zeros(int i) {
  for (int j : row_zeros_) {
    if (!zeros_listed_[j]) continue;
    std::vector<int>& z = zeros_in_column_[j];
    if (static_cast<int>(z.size()) == zero_list_limit_) {
      zeros_listed_[j] = 0;
      z = std::vector<int>();
    } else {
      z.push_back(i);
    }
  }
}

// Each row lists its LISTED least columns in N, ascending by (base,
// column), and works down the list as columns leave N; only a row whose
// whole list has left N looks at all of N again. (Costs whose rows all
// rank the columns alike would otherwise rescan every row each phase.)
void IntegerSolve::start_n() {
  row_added_.assign(rows_, 0.0);
  column_added_.assign(columns_, 0.0);  // columns outside N only
  in_n_.assign(columns_, 0);
  for (int j = 0; j < columns_; j++) {
    in_n_[j] = steps_.star_in_col_[j] < 0;
    if (in_n_[j]) n_columns_.push_back(j);
  }
  least_in_n_.assign(rows_, -1);
  listed_.assign(static_cast<std::size_t>(rows_) * LISTED, -1);
  listed_at_.assign(rows_, 0);
  for (int i = 0; i < rows_; i++) stars_ += steps_.star_in_row_[i] >= 0;
  if (stars_ < rows_) {
    for (int i = 0; i < rows_; i++) list_least_in_n(i);
  }
}

void IntegerSolve::list_least_in_n(int i) {
  const double* row = base_[i];
  int* l = &listed_[static_cast<std::size_t>(i) * LISTED];
  int count = 0;
  for (int j : n_columns_) count = offer_least_column(row, j, l, count, LISTED);
  for (int c = count; c < LISTED; c++) l[c] = -1;
  listed_at_[i] = 0;
  least_in_n_[i] = l[0];
}

void IntegerSolve::next_least_in_n(int i) {
  const int* l = &listed_[static_cast<std::size_t>(i) * LISTED];
  int at = listed_at_[i];
  while (at < LISTED && l[at] >= 0 && !in_n_[l[at]]) at++;
  listed_at_[i] = at;
  if (at == LISTED) {
    list_least_in_n(i);  // every listed column has left N
  } else {
    least_in_n_[i] = l[at];  // -1: the list held all of N, now empty
  }
}

void IntegerSolve::start_views() {
  level_.assign(rows_, 0.0);
  level_column_.assign(rows_, 0);
  offset_.assign(columns_, 0.0);
  total_at_cover_.assign(rows_, 0.0);
  live_end_ = rows_;
  words_ = (rows_ + 63) / 64;
  zero_rows_.assign(words_, 0);
  first_word_ = words_;
  offer_add_.assign(rows_, 0.0);
  threshold_.assign(rows_, 0.0);
  takes_zero_before_.assign(rows_, 0);
}

// Step 3: only the star columns covered; every row's level from its least
// column in N.
void IntegerSolve::start_phase() {
  for (int i = 0; i < rows_; i++) steps_.row_covered_[i] = 0;
  for (int j = 0; j < columns_; j++) steps_.col_covered_[j] = steps_.star_in_col_[j] >= 0;
  phase_columns_.clear();
  phase_rows_.clear();
  live_begin_ = 0;
  live_end_ = rows_;
  least_level_known_ = UNKNOWN;
  zeros_unqueued_ = false;
  pending_.clear();
  std::fill(zero_rows_.begin(), zero_rows_.end(), 0);
  first_word_ = words_;
  for (int i = 0; i < rows_; i++) {
    offer_add_[i] = row_added_[i];
    const int j = least_in_n_[i];
    level_[i] = j >= 0 ? base_[i][j] + row_added_[i] : NO_LEVEL;
    level_column_[i] = j;
    threshold_[i] = j >= 0 ? base_[i][j] : NO_LEVEL;
    takes_zero_before_[i] = row_added_[i] != 0.0 ? -1 : NO_LIMIT;
    if (level_[i] == total_) {
      queue_zero_row(i);
      if (takes_zero_before_[i] >= 0) takes_zero_before_[i] = j;
    }
  }
}

// Step 4 until a prime lands in a row without a star (true), or until the
// sums would leave the exact range (false, the state handed over).
bool IntegerSolve::run_phase() {
  for (;;) {
    int row = first_queued_row();
    if (row >= 0) {
      adjusting_ = false;
    } else {
      adjusting_ = true;
      if (!adjust_to_least_level(row)) {
        hand_over();
        return false;
      }
    }
    if (!prime(row)) return true;
  }
}

// The first uncovered row holding a zero, or -1.
int IntegerSolve::first_queued_row() {
  while (first_word_ < words_ && zero_rows_[first_word_] == 0) first_word_++;
  return first_word_ < words_ ? first_word_ * 64 + __builtin_ctzll(zero_rows_[first_word_]) : -1;
}

// The least level, earliest row on ties; its equals become zeros. The
// levels are whole again once the waiting columns reach them. Sets row to
// the earliest row at the new total; false, changing nothing more, when
// the total would pass the exact range.
bool IntegerSolve::adjust_to_least_level(int& row) {
  for (int j : pending_) offer_to_every_row(j);
  pending_.clear();
  // A covered row's level is +inf, as is that of a row without one.
  const double least = std::isnan(least_level_known_) ? least_level(level_, live_begin_, live_end_)
                                                      : least_level_known_;
  const double delta = least - total_;
  if (total_ + delta > EXACT_LIMIT) return false;
  total_ += delta;
  // The earliest row at the new total is primed at once; whether it
  // ends the phase or gets covered, its own queueing would not last.
  row = first_equal(level_, total_, live_begin_, live_end_);
  zeros_unqueued_ = true;
  return true;
}

// Beyond the exact range the doubles may round: the current values, exact
// so far, go to the matrix for the cell-by-cell steps.
void IntegerSolve::hand_over() {
  for (int j : phase_columns_) column_added_[j] = offset_[j] + total_;
  add_to_covered_rows();
  for (int i = 0; i < rows_; i++) {
    double* cells = base_[i];
    for (int j = 0; j < columns_; j++) {
      const double c = in_n_[j] ? total_ : column_added_[j];
      if (row_added_[i] != 0.0 || c != 0.0) cells[j] = (cells[j] + row_added_[i]) - c;
    }
  }
  steps_.rebuild_uncovered();
}

// Primes row's level column; false when the row has no star (step 5 is
// next), else the row is covered and its star's column offered.
bool IntegerSolve::prime(int row) {
  steps_.zero_row_ = row;
  steps_.zero_col_ = level_column_[row];
  steps_.prime_in_row_[row] = level_column_[row];
  steps_.primed_rows_.push_back(row);
  const int star = steps_.star_in_row_[row];
  if (star < 0) return false;
  cover(row, star);
  if (zeros_listed_[star] && column_added_[star] == 0.0) {
    offer_where_zero(star);
  } else {
    offer_to_every_row(star);
  }
  return true;
}

// Covers row and uncovers the column of its star.
void IntegerSolve::cover(int row, int star) {
  steps_.row_covered_[row] = 1;
  phase_rows_.push_back(row);
  total_at_cover_[row] = total_;
  level_[row] = NO_LEVEL;
  least_level_known_ = UNKNOWN;
  while (live_begin_ < live_end_ && steps_.row_covered_[live_begin_]) live_begin_++;
  while (live_end_ > live_begin_ && steps_.row_covered_[live_end_ - 1]) live_end_--;
  steps_.col_covered_[star] = 0;
  phase_columns_.push_back(star);
  offset_[star] = column_added_[star] - total_;
  threshold_[row] = -NO_LEVEL;
  takes_zero_before_[row] = -1;
  zero_rows_[row >> 6] &= ~(std::uint64_t{1} << (row & 63));
}

// Until the next adjustment only the zeros of an uncovered column
// matter: they make rows primable, and a zero row primes its
// earliest zero column. Every row's least level is needed only to
// choose an adjustment, so the column's other cells wait for it.
// A cell of the column is base + row_added - 0, never negative, so
// its zeros are the listed 0s of base on rows nothing was added to;
// their level is the total, and so is their value less offer_add.
void IntegerSolve::offer_where_zero(int star) {
  if (zeros_unqueued_) {
    for_each_equal(level_, total_, live_begin_, live_end_, [this](int i) { queue_zero_row_at_level(i); });
    zeros_unqueued_ = false;
  }
  pending_.push_back(star);
  for (int i : zeros_in_column_[star]) {
    if (star < takes_zero_before_[i]) {
      level_[i] = total_;
      least_level_known_ = UNKNOWN;
      level_column_[i] = star;
      threshold_[i] = total_;
      takes_zero_before_[i] = star;
      queue_zero_row(i);
    }
  }
}

void IntegerSolve::add_to_covered_rows() {
  for (int i : phase_rows_) row_added_[i] += total_ - total_at_cover_[i];
}

// The phase's offsets settled, step 5, and the column that got its first
// star leaves N.
void IntegerSolve::end_phase() {
  for (int j : phase_columns_) column_added_[j] = offset_[j] + total_;
  add_to_covered_rows();
  steps_.step5();
  stars_++;
  const int fresh = steps_.path_.back().second;  // the one column that had no star
  in_n_[fresh] = 0;
  n_columns_.erase(std::find(n_columns_.begin(), n_columns_.end(), fresh));
  column_added_[fresh] = total_;
  for (int i = 0; i < rows_; i++) {
    if (least_in_n_[i] == fresh) next_least_in_n(i);
  }
}

// The reduced costs from the offsets. Cells that no adjustment reached
// keep their bits.
void IntegerSolve::write_back() {
  std::vector<double> subtracted(columns_);
  std::vector<int> reached_columns;
  for (int j = 0; j < columns_; j++) {
    subtracted[j] = in_n_[j] ? total_ : column_added_[j];
    if (subtracted[j] != 0.0) reached_columns.push_back(j);
  }
  for (int i = 0; i < rows_; i++) {
    double* cells = base_[i];
    const double r = row_added_[i];
    if (r != 0.0) {
      for (int j = 0; j < columns_; j++) cells[j] = (cells[j] + r) - subtracted[j];
    } else {
      for (int j : reached_columns) cells[j] = (cells[j] + r) - subtracted[j];
    }
  }
}

// A column offered to every row is read down its rows, from a transposed
// copy made at the first offer.
//
// An offer rarely changes a row (on random costs one row in several
// hundred), and offers are bound by the bytes they read. So they read a
// 16-bit copy, each cost clamped to 65535: a lower bound of the cost,
// exact below the clamp. Only a row where that bound may gain reads the
// cost itself, from the matrix when the bound is the clamp. Where many
// rows gain (costs that all rank alike) offers read an exact copy
// instead, made then: costs below 2^24 (after step 1-2) fit a float
// exactly, half the memory and half the bytes of doubles.
void IntegerSolve::make_transposed() {
  transposed_ = true;
  for (int i = 0; i < rows_ && narrow_; i++) {
    for (int j = 0; j < columns_; j++) {
      if (std::fabs(base_[i][j]) > FLOAT_EXACT) {
        narrow_ = false;
        break;
      }
    }
  }
  const std::size_t size = static_cast<std::size_t>(columns_) * rows_;
  if (narrow_) {
    by_column_narrow_.resize(size);
    copy_by_column(base_, rows_, columns_, by_column_narrow_.data(),
                   [](double x) { return static_cast<float>(x); });
  } else {
    by_column_.resize(size);
    copy_by_column(base_, rows_, columns_, by_column_.data(), [](double x) { return x; });
  }
}

void IntegerSolve::make_floor() {
  floored_ = true;
  by_column_floor_.resize(static_cast<std::size_t>(columns_) * rows_);
  // Costs after step 1-2 are whole and not negative.
  copy_by_column(base_, rows_, columns_, by_column_floor_.data(), [](double x) {
    return x < CLAMP ? static_cast<std::uint16_t>(x) : CLAMP;
  });
}

// Offers an uncovered column to every row. A row gains where its value,
// column - shift, is below its threshold (level - offer_add, exactly, so
// this is candidate < level), or equal to it in an earlier column than
// its level column. A covered row's threshold is -inf. Four rows at a
// time, branch-free; the rare zeros found are queued one by one. A
// thorough offer also visits the rows that do not gain: it queues those
// at the total and finds the least level.
void IntegerSolve::offer_to_every_row(int column_index) {
  const double shift = offset_[column_index];
  const std::size_t at = static_cast<std::size_t>(column_index) * rows_;
  const bool thorough = zeros_unqueued_ || adjusting_;
  double least;
  if (floor_offers_) {
    if (!floored_) make_floor();
    const std::uint16_t* column = &by_column_floor_[at];
    least = thorough ? offer_floor_to_rows<true>(column, column_index, shift)
                     : offer_floor_to_rows<false>(column, column_index, shift);
    floor_scanned_ += live_end_ - live_begin_;
    // Once more than one row in 32 reads the cost, the exact copy is
    // cheaper.
    floor_offers_ = !coarse_copy_reads_too_many(floor_scanned_, floor_read_, rows_);
    if (!floor_offers_) LargeVector<std::uint16_t>().swap(by_column_floor_);
  } else {
    if (!transposed_) make_transposed();
    if (narrow_) {
      const float* column = &by_column_narrow_[at];
      least = thorough ? offer_column_to_rows<true>(column, column_index, shift)
                       : offer_column_to_rows<false>(column, column_index, shift);
    } else {
      const double* column = &by_column_[at];
      least = thorough ? offer_column_to_rows<true>(column, column_index, shift)
                       : offer_column_to_rows<false>(column, column_index, shift);
    }
  }
  zeros_unqueued_ = false;
  least_level_known_ = thorough ? least : UNKNOWN;
}

// Row i is offered value in column column_index.
inline void IntegerSolve::offer_to_row(int i, double value, int column_index) {
  if (!(value <= threshold_[i])) return;
  const double candidate = value + offer_add_[i];
  if (candidate < level_[i] || column_index < level_column_[i]) {
    level_[i] = candidate;
    level_column_[i] = column_index;
    threshold_[i] = value;
    if (candidate == total_) {
      queue_zero_row(i);
      if (takes_zero_before_[i] >= 0) takes_zero_before_[i] = column_index;
    }
  }
}

// The offers from an exact copy (float or double); returns the least level
// of a thorough offer. Rows are queued in ascending order, after their
// block of four is written.
template <bool thorough, typename Value>
double IntegerSolve::offer_column_to_rows(const Value* column, int column_index, double shift) {
  const int end = live_end_;
  const double total = total_;
  double least = NO_LEVEL;
  int i = live_begin_;
#ifdef __SSE2__
  FourRowOffer<thorough, Value> four(column, shift, total, column_index, level_.data(),
                                     threshold_.data(), level_column_.data(), offer_add_.data());
  for (; i + 4 <= end; i += 4) {
    for (unsigned zeros = four.offer(i); zeros != 0; zeros &= zeros - 1) {
      queue_zero_row_at_level(i + __builtin_ctz(zeros));
    }
  }
  least = four.least();
#endif
  for (; i < end; i++) {
    offer_to_row(i, static_cast<double>(column[i]) - shift, column_index);
    if constexpr (thorough) {
      if (level_[i] == total) queue_zero_row_at_level(i);
    }
    least = level_[i] < least ? level_[i] : least;
  }
  return least;
}

// The same offers from the 16-bit copy: a row reads its cost only where
// the bound may gain.
template <bool thorough>
double IntegerSolve::offer_floor_to_rows(const std::uint16_t* column, int column_index,
                                         double shift) {
  const int end = live_end_;
  const double total = total_;
  double least = NO_LEVEL;
  auto visit = [&](int i, bool may_gain) {
    if (may_gain) {
      floor_read_ += 1.0;
      offer_to_row(i, (column[i] == CLAMP ? base_[i][column_index] : column[i]) - shift, column_index);
    }
    if constexpr (thorough) {
      if (level_[i] == total) queue_zero_row_at_level(i);
      least = level_[i] < least ? level_[i] : least;
    }
  };
  int i = live_begin_;
#ifdef __SSE2__
  const __m128d s = _mm_set1_pd(shift);
  const __m128i zero = _mm_setzero_si128();
  const double* thresholds = threshold_.data();
  for (; i + 4 <= end; i += 4) {
    const __m128i bounds =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + i)), zero);
    const __m128d v0 = _mm_sub_pd(_mm_cvtepi32_pd(bounds), s);
    const __m128d v1 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(bounds, bounds)), s);
    const unsigned gains =
        static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(v0, _mm_loadu_pd(&thresholds[i])))) |
        static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(v1, _mm_loadu_pd(&thresholds[i + 2])))) << 2;
    if (thorough || gains != 0) {
      for (int k = 0; k < 4; k++) visit(i + k, (gains >> k) & 1);
    }
  }
#endif
  for (; i < end; i++) visit(i, static_cast<double>(column[i]) - shift <= threshold_[i]);
  return least;
}

}  // namespace coopt
