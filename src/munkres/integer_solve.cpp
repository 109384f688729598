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

Munkres::IntegerSolve Munkres::solve_integer() {
  std::vector<double> row_minimum;
  if (!small_integer_row_minima(cost_, row_minimum)) return IntegerSolve::not_eligible;
  double** base = cost_.m_matrix;

  // Step 1-2, the same operations on every cell as step12, in fewer passes
  // (a row is finished while it is still in the cache): each row reduced by
  // its least value unless that is 0; on square matrices each column by
  // its least positive value; then each row stars its first zero in a
  // column without a star. Each column lists the rows where it holds a 0,
  // if they are few (a column with more is always offered to every row).
  const bool square = rows_ == columns_;
  std::vector<double> column_minimum;
  bool column_reduced = false;
  const int zero_list_limit = std::max(16, rows_ / 8);
  std::vector<std::vector<int>> zeros_in_column(columns_);
  std::vector<char> zeros_listed(columns_, 1);
  std::vector<int> row_zeros;
  auto finish_row = [&](int i) {
    double* row = base[i];
    if (column_reduced) {
      for (int j = 0; j < columns_; j++) {
        if (column_minimum[j] > 0.0) row[j] = row[j] - column_minimum[j];
      }
    }
    zero_columns(row, columns_, row_zeros);
    for (int j : row_zeros) {
      if (star_in_col_[j] < 0) {
        star_in_row_[i] = j;
        star_in_col_[j] = i;
        break;
      }
    }
    for (int j : row_zeros) {
      if (!zeros_listed[j]) continue;
      std::vector<int>& z = zeros_in_column[j];
      if (static_cast<int>(z.size()) == zero_list_limit) {
        zeros_listed[j] = 0;
        z = std::vector<int>();
      } else {
        z.push_back(i);
      }
    }
  };
  for (int i = 0; i < rows_; i++) {
    double* row = base[i];
    const double least = row_minimum[i];
    if (least != 0.0) {
      for (int j = 0; j < columns_; j++) row[j] = row[j] - least;
    }
    if (!square) {
      finish_row(i);
    } else if (i == 0) {
      column_minimum.assign(row, row + columns_);
    } else {
      for (int j = 0; j < columns_; j++) column_minimum[j] = row[j] < column_minimum[j] ? row[j] : column_minimum[j];
    }
  }
  if (square) {
    for (int j = 0; j < columns_; j++) {
      if (column_minimum[j] > 0.0) {
        column_reduced = true;
      } else {
        column_minimum[j] = 0.0;
      }
    }
    for (int i = 0; i < rows_; i++) finish_row(i);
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
  constexpr double FLOAT_EXACT = 16777216.0;  // 2^24
  constexpr std::uint16_t CLAMP = 65535;
  bool narrow = true;
  LargeVector<double> by_column;
  LargeVector<float> by_column_narrow;
  LargeVector<std::uint16_t> by_column_floor;
  auto transpose = [&](auto& out, auto convert) {
    out.resize(static_cast<std::size_t>(columns_) * rows_);
    copy_by_column(base, rows_, columns_, out.data(), convert);
  };
  bool transposed = false;
  auto make_transposed = [&] {
    transposed = true;
    for (int i = 0; i < rows_ && narrow; i++) {
      for (int j = 0; j < columns_; j++) {
        if (std::fabs(base[i][j]) > FLOAT_EXACT) {
          narrow = false;
          break;
        }
      }
    }
    if (narrow) {
      transpose(by_column_narrow, [](double x) { return static_cast<float>(x); });
    } else {
      transpose(by_column, [](double x) { return x; });
    }
  };
  // Whether offers read the 16-bit copy; and how many rows they scanned
  // and read the cost of.
  bool floor_offers = true;
  bool floored = false;
  double floor_scanned = 0.0;
  double floor_read = 0.0;
  auto make_floor = [&] {
    floored = true;
    // Costs after step 1-2 are whole and not negative.
    transpose(by_column_floor, [](double x) {
      return x < CLAMP ? static_cast<std::uint16_t>(x) : CLAMP;
    });
  };

  std::vector<double> row_added(rows_, 0.0);
  std::vector<double> column_added(columns_, 0.0);  // columns_ outside N only
  std::vector<char> in_n(columns_);
  std::vector<int> n_columns;  // N, ascending
  for (int j = 0; j < columns_; j++) {
    in_n[j] = star_in_col_[j] < 0;
    if (in_n[j]) n_columns.push_back(j);
  }
  double total = 0.0;

  // Each row lists its LISTED least columns in N, ascending by (base,
  // column), and works down the list as columns leave N; only a row whose
  // whole list has left N looks at all of N again. (Costs whose rows all
  // rank the columns alike would otherwise rescan every row each phase.)
  constexpr int LISTED = 32;
  std::vector<int> least_in_n(rows_, -1);
  std::vector<int> listed(static_cast<std::size_t>(rows_) * LISTED, -1);
  std::vector<int> listed_at(rows_, 0);
  auto list_least_in_n = [&](int i) {
    const double* row = base[i];
    int* l = &listed[static_cast<std::size_t>(i) * LISTED];
    int count = 0;
    for (int j : n_columns) count = offer_least_column(row, j, l, count, LISTED);
    for (int c = count; c < LISTED; c++) l[c] = -1;
    listed_at[i] = 0;
    least_in_n[i] = l[0];
  };
  auto next_least_in_n = [&](int i) {
    const int* l = &listed[static_cast<std::size_t>(i) * LISTED];
    int at = listed_at[i];
    while (at < LISTED && l[at] >= 0 && !in_n[l[at]]) at++;
    listed_at[i] = at;
    if (at == LISTED) {
      list_least_in_n(i);  // every listed column has left N
    } else {
      least_in_n[i] = l[at];  // -1: the list held all of N, now empty
    }
  };
  int stars = 0;
  for (int i = 0; i < rows_; i++) stars += star_in_row_[i] >= 0;
  if (stars < rows_) {
    for (int i = 0; i < rows_; i++) list_least_in_n(i);
  }

  std::vector<double> level(rows_);
  std::vector<int> level_column(rows_);
  std::vector<double> offset(columns_);  // column_added - total, while uncovered
  std::vector<int> phase_columns;
  // The rows covered in this phase, and the total when each one was: a
  // covered row receives every later adjustment of the phase, which it
  // gets as one sum at the phase's end (exact, so the same value).
  std::vector<int> phase_rows;
  std::vector<double> total_at_cover(rows_);
  // Every uncovered row is in [live_begin, live_end) (rows often get
  // covered from one end).
  int live_begin = 0;
  int live_end = rows_;
  auto add_to_covered_rows = [&] {
    for (int i : phase_rows) row_added[i] += total - total_at_cover[i];
  };
  // Uncovered rows whose level equals the total (they hold a zero), one bit
  // each; no word before first_word has a bit set.
  const int words = (rows_ + 63) / 64;
  std::vector<std::uint64_t> zero_rows(words);
  int first_word = words;
  std::vector<double> offer_add(rows_);
  std::vector<double> threshold(rows_);
  // Star columns uncovered in this phase whose offer so far reached only
  // the rows where they hold a 0 (see below).
  std::vector<int> pending;
  // Which listed zeros a row would take: those in columns before this one.
  // -1 for a covered row and for a row something was added to (it holds no
  // zero in a column nothing was subtracted from); for the others the
  // level column when the level is the total, else no limit.
  constexpr int NO_LIMIT = std::numeric_limits<int>::max();
  std::vector<int> takes_zero_before(rows_);
  auto queue_zero_row = [&](int i) {
    zero_rows[i >> 6] |= std::uint64_t{1} << (i & 63);
    first_word = std::min(first_word, i >> 6);
  };
  // A row whose level is the total is queued with its level column as
  // takes_zero_before (again, if it already was: the same result).
  auto queue_zero_row_at_level = [&](int i) {
    queue_zero_row(i);
    if (takes_zero_before[i] >= 0) takes_zero_before[i] = level_column[i];
  };
  // Set by an adjustment: rows other than the one it primes may have
  // reached the total unqueued. The next offer to every row queues them in
  // its pass; a column offered only where it holds a 0 queues them first.
  bool zeros_unqueued = false;
  // Whether the last prime came from an adjustment: the next one likely
  // will too, and needs the least level.
  bool adjusting = false;
  // The least level over the rows, when no level has changed since an
  // offer to every row computed it; NaN when unknown.
  constexpr double UNKNOWN = std::numeric_limits<double>::quiet_NaN();
  double least_level_known = UNKNOWN;
  // Offers an uncovered column to every row. A row gains where its value,
  // column - shift, is below its threshold (level - offer_add, exactly, so
  // this is candidate < level), or equal to it in an earlier column than
  // its level column. A covered row's threshold is -inf. Four rows at a
  // time, branch-free; the rare zeros found are queued one by one. A
  // thorough offer also visits the rows that do not gain: it queues those
  // at the total and finds the least level.
  auto offer_to_every_row = [&](int column_index) {
    const double shift = offset[column_index];
    auto offer_to_row = [&](int i, double value) {
      if (!(value <= threshold[i])) return;
      const double candidate = value + offer_add[i];
      if (candidate < level[i] || column_index < level_column[i]) {
        level[i] = candidate;
        level_column[i] = column_index;
        threshold[i] = value;
        if (candidate == total) {
          queue_zero_row(i);
          if (takes_zero_before[i] >= 0) takes_zero_before[i] = column_index;
        }
      }
    };
    double least = NO_LEVEL;
    auto offer_column_to_rows = [&](const auto* column, auto thorough_type) {
      constexpr bool thorough = decltype(thorough_type)::value;
      int i = live_begin;
#ifdef __SSE2__
      const __m128d s = _mm_set1_pd(shift);
      const __m128d t = _mm_set1_pd(total);
      const __m128i c = _mm_set1_epi32(column_index);
      double* levels = level.data();
      double* thresholds = threshold.data();
      int* columns = level_column.data();
      const double* adds = offer_add.data();
      __m128d low0 = _mm_set1_pd(NO_LEVEL);
      __m128d low1 = low0;
      for (; i + 4 <= live_end; i += 4) {
        __m128d v0, v1;
        load_pair(column + i, v0, v1);
        v0 = _mm_sub_pd(v0, s);
        v1 = _mm_sub_pd(v1, s);
        const __m128d t0 = _mm_loadu_pd(thresholds + i);
        const __m128d t1 = _mm_loadu_pd(thresholds + i + 2);
        if constexpr (!thorough) {
          if (_mm_movemask_pd(_mm_or_pd(_mm_cmple_pd(v0, t0), _mm_cmple_pd(v1, t1))) == 0) continue;
        }
        const __m128d l0 = _mm_loadu_pd(levels + i);
        const __m128d l1 = _mm_loadu_pd(levels + i + 2);
        const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + i));
        const __m128i below = narrow_masks(_mm_cmplt_pd(v0, t0), _mm_cmplt_pd(v1, t1));
        const __m128i equal = narrow_masks(_mm_cmpeq_pd(v0, t0), _mm_cmpeq_pd(v1, t1));
        const __m128i gains = _mm_or_si128(below, _mm_and_si128(equal, _mm_cmplt_epi32(c, held)));
        if (_mm_movemask_epi8(gains) == 0) {
          if constexpr (thorough) {
            low0 = _mm_min_pd(low0, l0);
            low1 = _mm_min_pd(low1, l1);
            unsigned zeros = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(l0, t))) |
                             static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(l1, t))) << 2;
            for (; zeros != 0; zeros &= zeros - 1) queue_zero_row_at_level(i + __builtin_ctz(zeros));
          }
          continue;
        }
        const __m128d g0 = _mm_castsi128_pd(_mm_unpacklo_epi32(gains, gains));
        const __m128d g1 = _mm_castsi128_pd(_mm_unpackhi_epi32(gains, gains));
        const __m128d candidate0 = _mm_add_pd(v0, _mm_loadu_pd(adds + i));
        const __m128d candidate1 = _mm_add_pd(v1, _mm_loadu_pd(adds + i + 2));
        _mm_storeu_pd(thresholds + i, select(g0, v0, t0));
        _mm_storeu_pd(thresholds + i + 2, select(g1, v1, t1));
        const __m128d n0 = select(g0, candidate0, l0);
        const __m128d n1 = select(g1, candidate1, l1);
        _mm_storeu_pd(levels + i, n0);
        _mm_storeu_pd(levels + i + 2, n1);
        if constexpr (thorough) {
          low0 = _mm_min_pd(low0, n0);
          low1 = _mm_min_pd(low1, n1);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + i),
                         _mm_or_si128(_mm_and_si128(gains, c), _mm_andnot_si128(gains, held)));
        // Rows already at the total are queued again: the same bit, and
        // takes_zero_before their level column again.
        unsigned zeros = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(n0, t))) |
                         static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(n1, t))) << 2;
        for (; zeros != 0; zeros &= zeros - 1) queue_zero_row_at_level(i + __builtin_ctz(zeros));
      }
      low0 = _mm_min_pd(low0, low1);
      least = std::min(_mm_cvtsd_f64(low0), _mm_cvtsd_f64(_mm_unpackhi_pd(low0, low0)));
#endif
      for (; i < live_end; i++) {
        offer_to_row(i, static_cast<double>(column[i]) - shift);
        if constexpr (thorough) {
          if (level[i] == total) queue_zero_row_at_level(i);
        }
        least = level[i] < least ? level[i] : least;
      }
    };
    // The same offers from the 16-bit copy: a row reads its cost only where
    // the bound may gain.
    auto offer_floor_to_rows = [&](const std::uint16_t* column, auto thorough_type) {
      constexpr bool thorough = decltype(thorough_type)::value;
      auto visit = [&](int i, bool may_gain) {
        if (may_gain) {
          floor_read += 1.0;
          offer_to_row(i, (column[i] == CLAMP ? base[i][column_index] : column[i]) - shift);
        }
        if constexpr (thorough) {
          if (level[i] == total) queue_zero_row_at_level(i);
          least = level[i] < least ? level[i] : least;
        }
      };
      int i = live_begin;
#ifdef __SSE2__
      const __m128d s = _mm_set1_pd(shift);
      const __m128i zero = _mm_setzero_si128();
      for (; i + 4 <= live_end; i += 4) {
        const __m128i bounds =
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + i)), zero);
        const __m128d v0 = _mm_sub_pd(_mm_cvtepi32_pd(bounds), s);
        const __m128d v1 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(bounds, bounds)), s);
        const unsigned gains =
            static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(v0, _mm_loadu_pd(&threshold[i])))) |
            static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(v1, _mm_loadu_pd(&threshold[i + 2])))) << 2;
        if (thorough || gains != 0) {
          for (int k = 0; k < 4; k++) visit(i + k, (gains >> k) & 1);
        }
      }
#endif
      for (; i < live_end; i++) visit(i, static_cast<double>(column[i]) - shift <= threshold[i]);
    };
    const std::size_t at = static_cast<std::size_t>(column_index) * rows_;
    const bool thorough = zeros_unqueued || adjusting;
    if (floor_offers) {
      if (!floored) make_floor();
      if (thorough) {
        offer_floor_to_rows(&by_column_floor[at], std::true_type());
      } else {
        offer_floor_to_rows(&by_column_floor[at], std::false_type());
      }
      floor_scanned += live_end - live_begin;
      // Once more than one row in 32 reads the cost, the exact copy is
      // cheaper.
      floor_offers = !coarse_copy_reads_too_many(floor_scanned, floor_read, rows_);
      if (!floor_offers) LargeVector<std::uint16_t>().swap(by_column_floor);
    } else {
      if (!transposed) make_transposed();
      if (narrow) {
        if (thorough) {
          offer_column_to_rows(&by_column_narrow[at], std::true_type());
        } else {
          offer_column_to_rows(&by_column_narrow[at], std::false_type());
        }
      } else {
        if (thorough) {
          offer_column_to_rows(&by_column[at], std::true_type());
        } else {
          offer_column_to_rows(&by_column[at], std::false_type());
        }
      }
    }
    zeros_unqueued = false;
    least_level_known = thorough ? least : UNKNOWN;
  };

  for (;;) {
    // Step 3.
    check_stop();
    report_progress(stars);
    if (stars >= rows_) break;
    for (int i = 0; i < rows_; i++) row_covered_[i] = 0;
    for (int j = 0; j < columns_; j++) col_covered_[j] = star_in_col_[j] >= 0;
    phase_columns.clear();
    phase_rows.clear();
    live_begin = 0;
    live_end = rows_;
    least_level_known = UNKNOWN;
    zeros_unqueued = false;
    pending.clear();
    std::fill(zero_rows.begin(), zero_rows.end(), 0);
    first_word = words;
    for (int i = 0; i < rows_; i++) {
      offer_add[i] = row_added[i];
      const int j = least_in_n[i];
      level[i] = j >= 0 ? base[i][j] + row_added[i] : NO_LEVEL;
      level_column[i] = j;
      threshold[i] = j >= 0 ? base[i][j] : NO_LEVEL;
      takes_zero_before[i] = row_added[i] != 0.0 ? -1 : NO_LIMIT;
      if (level[i] == total) {
        queue_zero_row(i);
        if (takes_zero_before[i] >= 0) takes_zero_before[i] = j;
      }
    }

    // Step 4 until a prime lands in a row without a star.
    for (;;) {
      while (first_word < words && zero_rows[first_word] == 0) first_word++;
      int row = first_word < words ? first_word * 64 + __builtin_ctzll(zero_rows[first_word]) : -1;
      if (row >= 0) {
        adjusting = false;
      } else {
        adjusting = true;
        // The least level, earliest row on ties; its equals become zeros.
        // The levels are whole again once the waiting columns reach them.
        for (int j : pending) offer_to_every_row(j);
        pending.clear();
        // A covered row's level is +inf, as is that of a row without one.
        const double least =
            std::isnan(least_level_known) ? least_level(level, live_begin, live_end) : least_level_known;
        const double delta = least - total;
        if (total + delta > EXACT_LIMIT) {
          // Beyond this the doubles may round: hand the current values,
          // exact so far, to the cell-by-cell steps.
          for (int j : phase_columns) column_added[j] = offset[j] + total;
          add_to_covered_rows();
          for (int i = 0; i < rows_; i++) {
            double* cells = base[i];
            for (int j = 0; j < columns_; j++) {
              const double c = in_n[j] ? total : column_added[j];
              if (row_added[i] != 0.0 || c != 0.0) cells[j] = (cells[j] + row_added[i]) - c;
            }
          }
          rebuild_uncovered();
          return IntegerSolve::continue_at_step4;
        }
        total += delta;
        // The earliest row at the new total is primed at once; whether it
        // ends the phase or gets covered, its own queueing would not last.
        row = first_equal(level, total, live_begin, live_end);
        zeros_unqueued = true;
      }
      zero_row_ = row;
      zero_col_ = level_column[row];
      prime_in_row_[row] = zero_col_;
      primed_rows_.push_back(row);
      const int star = star_in_row_[row];
      if (star < 0) break;
      row_covered_[row] = 1;
      phase_rows.push_back(row);
      total_at_cover[row] = total;
      level[row] = NO_LEVEL;
      least_level_known = UNKNOWN;
      while (live_begin < live_end && row_covered_[live_begin]) live_begin++;
      while (live_end > live_begin && row_covered_[live_end - 1]) live_end--;
      col_covered_[star] = 0;
      phase_columns.push_back(star);
      offset[star] = column_added[star] - total;
      threshold[row] = -NO_LEVEL;
      takes_zero_before[row] = -1;
      zero_rows[row >> 6] &= ~(std::uint64_t{1} << (row & 63));
      if (zeros_listed[star] && column_added[star] == 0.0) {
        // Until the next adjustment only the zeros of an uncovered column
        // matter: they make rows primable, and a zero row primes its
        // earliest zero column. Every row's least level is needed only to
        // choose an adjustment, so the column's other cells wait for it.
        // A cell of the column is base + row_added - 0, never negative, so
        // its zeros are the listed 0s of base on rows nothing was added to;
        // their level is the total, and so is their value less offer_add.
        if (zeros_unqueued) {
          for_each_equal(level, total, live_begin, live_end, queue_zero_row_at_level);
          zeros_unqueued = false;
        }
        pending.push_back(star);
        for (int i : zeros_in_column[star]) {
          if (star < takes_zero_before[i]) {
            level[i] = total;
            least_level_known = UNKNOWN;
            level_column[i] = star;
            threshold[i] = total;
            takes_zero_before[i] = star;
            queue_zero_row(i);
          }
        }
      } else {
        offer_to_every_row(star);
      }
    }

    for (int j : phase_columns) column_added[j] = offset[j] + total;
    add_to_covered_rows();
    step5();
    stars++;
    const int fresh = path_.back().second;  // the one column that had no star
    in_n[fresh] = 0;
    n_columns.erase(std::find(n_columns.begin(), n_columns.end(), fresh));
    column_added[fresh] = total;
    for (int i = 0; i < rows_; i++) {
      if (least_in_n[i] == fresh) next_least_in_n(i);
    }
  }

  // Cells that no adjustment reached keep their bits.
  std::vector<double> subtracted(columns_);
  std::vector<int> reached_columns;
  for (int j = 0; j < columns_; j++) {
    subtracted[j] = in_n[j] ? total : column_added[j];
    if (subtracted[j] != 0.0) reached_columns.push_back(j);
  }
  for (int i = 0; i < rows_; i++) {
    double* cells = base[i];
    const double r = row_added[i];
    if (r != 0.0) {
      for (int j = 0; j < columns_; j++) cells[j] = (cells[j] + r) - subtracted[j];
    } else {
      for (int j : reached_columns) cells[j] = (cells[j] + r) - subtracted[j];
    }
  }
  return IntegerSolve::solved;
}

}  // namespace coopt
