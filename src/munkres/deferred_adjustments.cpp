// Deferred adjustments: the solve's real-valued steps without a pass over
// the matrix per adjustment.
//
// Within a phase (step 3 to step 5) rows only get covered and columns only
// get uncovered, so the operations a cell receives in the phase depend only
// on the adjustment count at which its row got covered, the count at which
// its column got uncovered, and the phase's list of adjustment values
// (munkres_replay.h). An adjustment therefore only logs its value; the
// cells receive the phase's operations, in the literal order, at the next
// step 3 (close_phase), the rows split over the threads. Step 5 only
// moves marks, so no cell is read between the phase's end and then. Each
// thread rebuilds a row's step-3 view right after replaying the row, while
// its cells are still in the cache.
//
// Meanwhile step 4 still sees what it needs:
//   - its per-row view (first zero, least value, a bound above the least)
//     of an uncovered row follows each adjustment without reading cells, as
//     in the cell-by-cell mode;
//   - a row whose view must be rebuilt first receives the adjustments it
//     has pending (materialize_row): an uncovered row's cells only ever get
//     the subtractions of their uncovered columns, so that part of its
//     operations can run early and the rest at the phase's end;
//   - a column uncovered mid-phase holds, in every still uncovered row,
//     exactly its value of the phase's start: it was covered at every
//     earlier adjustment and those rows were not.
//
// At each step 3 every row's view over the uncovered columns, which are
// then the columns that never held a star (N), is rebuilt. All cells of a
// row in N receive the same operations (their columns are uncovered at
// every adjustment), and x + a, x - b are non-decreasing in x: the order of
// a row's values over N never reverses, though ties may form. So each row
// keeps its few least columns over N; any other column of N holds at least
// the value of every listed one still in N. The view comes from the listed
// cells below the last one listed; a row whose listed cells have all come
// to the same value, or left N, is scanned in full and listed anew.
//
// Offers of a newly uncovered column read one cell per uncovered row, a
// cache miss each in a row-major matrix. Most cannot change the row's view:
// in exact arithmetic every cell equals its value when the deferral began
// plus the adjustments its row received while covered minus those its
// column received while uncovered, and rounding keeps the cell within
// (operations so far) half-ulps of the largest magnitude around. A cell
// whose lower bound from that lies above the row's least value is not read;
// the bound (above the least) still serves as the row's bound above the
// least. The bound is computed from a copy of the starting matrix by
// column, coarse (copy_offer_bases), so that each offer reads few bytes
// and contiguous memory.
//
// Most rows' bounds lie far above what could matter to them: the cell
// matters to a row only when its bound is at most max(floor, above least).
// A tree keeps the largest of that, less the row's dual, over the
// uncovered rows; a row's bound can only reach it where the column's base
// lies at most that far above the column's dual. So once a column has been
// offered, its least bases are listed with their rows, ascending, and its
// later offers judge only the listed rows up to that limit, when the list
// reaches past it (offer_least_bases), instead of every row.
#include "deferred_adjustments.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "column_copies.h"
#include "cores.h"
#include "least_columns.h"
#include "munkres.h"
#include "munkres_replay.h"

namespace coopt {
namespace {

constexpr int NEVER = INT_MAX;
// A whole word of zero_rows_ per task: the rows' views are rebuilt on the
// thread that replayed them.
constexpr int ROWS_PER_TASK = 64;
constexpr int CANDIDATES = 8;

float round_down_to_float(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) > x) f = std::nextafter(f, -FLT_MAX);
  return f;
}

}  // namespace

DeferredAdjustments::DeferredAdjustments(Munkres& steps) : steps_(steps), threads_(usable_cores()) {}

void DeferredAdjustments::begin() {
  const int rows = steps_.rows_;
  const int columns = steps_.columns_;
  active_ = true;
  row_cover_at_.assign(rows, NEVER);
  col_uncover_at_.assign(columns, NEVER);
  row_applied_.assign(rows, 0);
  uncover_at_.assign(columns, 0.0);
  group_first_.assign(columns / REPLAY_GROUP, NEVER);
  phase_delta_.assign(1, 0.0);
  row_dual_.assign(rows, 0.0);
  col_dual_.assign(columns, 0.0);
  adjusted_sum_ = 0.0;
  adjustment_count_ = 0;
  base_magnitude_ = 0.0;
  offer_read_.assign(rows, 0);
  offer_rows_.reserve(rows);
  offer_floor_.assign(rows, 0.0);
  for (int i = 0; i < rows; i++) steps_.update_floor(i);
  in_n_.assign(columns, 0);
  for (int j = 0; j < columns; j++) in_n_[j] = steps_.star_in_col_[j] < 0;
  n_candidates_.assign(static_cast<std::size_t>(rows) * CANDIDATES, -1);
  copy_offer_bases(true);
}

void DeferredAdjustments::end() {
  active_ = false;
  base_by_column_ = LargeVector<float>();
  base_steps_by_column_ = LargeVector<std::uint16_t>();
  least_by_column_ = LargeVector<LeastEntry>();
}

// The starting matrix by column, for the offers' bounds. In steps: each
// cell as floor((x - low) / step), clamped to 65535, step a power of two
// near the range / 65536, so low + (steps - 1) * step lies below the cell
// by at most two steps, at half the bytes per offer of a float copy. As
// floats rounded down: within a float's precision of the cell. The
// rounding slack of the bounds is measured from here: this is where the
// deferral (re)starts its duals.
void DeferredAdjustments::copy_offer_bases(bool in_steps) {
  const int rows = steps_.rows_;
  const int columns = steps_.columns_;
  double* const* cells = steps_.cost_.m_matrix;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (int i = 0; i < rows; i++) {
    const double* row = cells[i];
    for (int j = 0; j < columns; j++) {
      low = std::min(low, row[j]);
      high = std::max(high, row[j]);
    }
  }
  base_magnitude_ = std::max(std::fabs(low), std::fabs(high));
  std::fill(row_dual_.begin(), row_dual_.end(), 0.0);
  std::fill(col_dual_.begin(), col_dual_.end(), 0.0);
  adjusted_sum_ = 0.0;
  adjustment_count_ = 0;
  offers_scanned_ = 0.0;
  offers_read_ = 0.0;
  base_low_ = low;
  // Equal costs (or a range past the doubles) take steps of 1: every cell
  // then counts low, or the clamp, which still lies below it.
  const double range = high - low;
  const int exponent = range > 0.0 && std::isfinite(range) ? std::ilogb(range) - 15 : 0;
  base_step_ = std::ldexp(1.0, std::max(exponent, -1000));
  const double step = base_step_;
  const std::size_t size = static_cast<std::size_t>(columns) * rows;
  if (in_steps) {
    LargeVector<float>().swap(base_by_column_);
    base_steps_by_column_.assign(size, 0);
    copy_by_column(cells, rows, columns, base_steps_by_column_.data(), [&](double x) {
      return static_cast<std::uint16_t>(std::min(std::floor((x - low) / step), 65535.0));
    });
  } else {
    LargeVector<std::uint16_t>().swap(base_steps_by_column_);
    base_by_column_.assign(size, 0.0f);
    copy_by_column(cells, rows, columns, base_by_column_.data(), round_down_to_float);
  }
  least_bases_ = rows >= least_bases_from_rows_ ? std::min(least_bases_wanted_, rows) : 0;
  least_by_column_.assign(static_cast<std::size_t>(columns) * least_bases_, LeastEntry{});
  least_listed_.assign(least_bases_ > 0 ? columns : 0, 0.0f);
  least_state_.assign(least_bases_ > 0 ? columns : 0, LeastState::never_offered);
}

// The phase's log starts from the covers as they are now.
void DeferredAdjustments::open_phase() {
  const int rows = steps_.rows_;
  const int columns = steps_.columns_;
  // Where the steps make too many offers read the cell, they are too
  // coarse for these costs (a few far above the rest): the offers change
  // to floats, copied from the current cells, which
  // have received every adjustment so far.
  if (!base_steps_by_column_.empty() &&
      coarse_copy_reads_too_many(offers_scanned_, offers_read_, rows)) {
    copy_offer_bases(false);
  }
  phase_delta_.assign(1, 0.0);
  for (int i = 0; i < rows; i++) {
    row_cover_at_[i] = steps_.row_covered_[i] ? 0 : NEVER;
    row_applied_[i] = 0;
  }
  for (int j = 0; j < columns; j++) col_uncover_at_[j] = steps_.col_covered_[j] ? NEVER : 0;
  open_offer_ceiling();
}

// What a row's offers must reach to matter to it, less its dual, plus the
// phase's adjustments so far; -inf for a covered row.
double DeferredAdjustments::ceiling_key(int row) const {
  if (steps_.row_covered_[row]) return -std::numeric_limits<double>::infinity();
  return (std::max(offer_floor_[row], steps_.above_least_[row]) - row_dual_[row]) + phase_sum_;
}

void DeferredAdjustments::open_offer_ceiling() {
  phase_sum_ = 0.0;
  if (least_bases_ == 0) return;  // only the least bases' offers read it
  offer_ceiling_.assign(steps_.rows_, [&](int i) { return ceiling_key(i); });
  ceiling_live_ = true;
}

// An uncovered row receives the adjustments it has pending: for each of its
// uncovered columns, the subtractions since the column was uncovered.
void DeferredAdjustments::materialize_row(int i) {
  const int last = static_cast<int>(phase_delta_.size()) - 1;
  const int applied = row_applied_[i];
  if (applied >= last) return;
  double* row = steps_.cost_.m_matrix[i];
  const double* delta = phase_delta_.data();
  const int* uncover_at = col_uncover_at_.data();
  for (int j : steps_.uncovered_columns_) {
    double x = row[j];
    for (int k = std::max(applied, uncover_at[j]) + 1; k <= last; k++) x = x - delta[k];
    row[j] = x;
  }
  row_applied_[i] = last;
}

// Every cell receives the phase's adjustments; with rebuild_views, every
// row's view is rebuilt for step 4 (all rows are uncovered at step 3).
void DeferredAdjustments::close_phase(bool rebuild_views) {
  ceiling_live_ = false;  // the threads below change rows' views
  const int rows = steps_.rows_;
  const int columns = steps_.columns_;
  const int last = static_cast<int>(phase_delta_.size()) - 1;
  if (last == 0) {
    if (rebuild_views) {
      for (int i = 0; i < rows; i++) rebuild_row_from_candidates(i);
    }
    return;
  }
  std::vector<double> prefix(last + 1, 0.0);
  for (int k = 1; k <= last; k++) prefix[k] = prefix[k - 1] + phase_delta_[k];
  for (int j = 0; j < columns; j++) {
    const int c = col_uncover_at_[j];
    uncover_at_[j] = c == NEVER ? static_cast<double>(last) + 1.0 : static_cast<double>(c);
    if (c < last) col_dual_[j] += prefix[last] - prefix[c];
  }
  for (std::size_t g = 0; g < group_first_.size(); g++) {
    const int* c = &col_uncover_at_[g * REPLAY_GROUP];
    group_first_[g] = *std::min_element(c, c + REPLAY_GROUP);
  }
  for (int i = 0; i < rows; i++) {
    const int r = row_cover_at_[i];
    if (r < last) row_dual_[i] += prefix[last] - prefix[r];
  }
  replay_phase(last, rebuild_views);
  phase_delta_.assign(1, 0.0);
  for (int i = 0; i < rows; i++) row_applied_[i] = 0;
}

// The replay of the phase's last adjustments, rows handed out in tasks to
// as many threads as the work is worth.
void DeferredAdjustments::replay_phase(int last, bool rebuild_views) {
  const int rows = steps_.rows_;
  double* const* cells = steps_.cost_.m_matrix;
  double work = 0.0;
  for (int i = 0; i < rows; i++) work += static_cast<double>(last - row_applied_[i]);
  work *= steps_.columns_;

  PhaseLog log;
  log.delta = phase_delta_.data();
  log.count = last;
  log.uncover_at = uncover_at_.data();
  log.group_first = group_first_.data();
  log.columns = steps_.columns_;
  if (widest_vectors() == VectorWidth::wide) {  // only the wide kernels read them
    fill_uncover_masks(log, uncover_masks_);
    log.uncover_masks = uncover_masks_.data();
  }
  int* const applied = row_applied_.data();
  const int* const cover_at = row_cover_at_.data();
  std::atomic<int> next_task{0};
  auto replay = [&]() {
    for (;;) {
      const int i0 = next_task.fetch_add(ROWS_PER_TASK, std::memory_order_relaxed);
      if (i0 >= rows) return;
      for (int i = i0; i < std::min(rows, i0 + ROWS_PER_TASK); i++) {
        replay_row(cells[i], applied[i], cover_at[i], log);
        if (rebuild_views) {
          applied[i] = last;
          rebuild_row_from_candidates(i);
        }
      }
    }
  };
  const int helpers = work < thread_work_ ? 0 : std::min(threads_, 64) - 1;
  std::vector<std::thread> threads;
  try {
    for (int t = 0; t < helpers; t++) threads.emplace_back(replay);
  } catch (...) {
    // No thread to spare: the rows left are replayed here.
  }
  replay();
  for (auto& t : threads) t.join();
}

// Step 3's view of row i, uncovered, over the uncovered columns, which are
// those of N; see above.
void DeferredAdjustments::rebuild_row_from_candidates(int i) {
  int* listed = &n_candidates_[static_cast<std::size_t>(i) * CANDIDATES];
  const double* row = steps_.cost_.m_matrix[i];
  int last = -1;
  for (int c = 0; c < CANDIDATES; c++) {
    if (listed[c] >= 0 && in_n_[listed[c]]) last = c;
  }
  if (last < 0) return rebuild_row_and_candidates(i);
  const double floor = row[listed[last]];
  steps_.first_zero_[i] = -1;
  steps_.unmark_zero_row(i);
  steps_.least_column_[i] = -1;
  steps_.above_least_[i] = std::numeric_limits<double>::infinity();
  for (int c = 0; c < last; c++) {
    const int j = listed[c];
    if (j >= 0 && in_n_[j] && row[j] < floor) steps_.offer(i, j, row[j]);
  }
  // Every cell not offered holds floor or more.
  if (!(floor > 0.0) || steps_.least_column_[i] < 0) return rebuild_row_and_candidates(i);
  if (floor < steps_.above_least_[i]) steps_.above_least_[i] = floor;
  steps_.update_floor(i);
}

// Rebuilds row i's view over the uncovered columns (all of N, at step 3)
// and lists its least columns over N.
void DeferredAdjustments::rebuild_row_and_candidates(int i) {
  steps_.rebuild_row(i);
  int* listed = &n_candidates_[static_cast<std::size_t>(i) * CANDIDATES];
  const double* row = steps_.cost_.m_matrix[i];
  int count = 0;
  // uncovered_columns_ is ascending at step 3: equal values keep their
  // column order.
  for (int j : steps_.uncovered_columns_) count = offer_least_column(row, j, listed, count, CANDIDATES);
  for (int c = count; c < CANDIDATES; c++) listed[c] = -1;
}

// Offers a newly uncovered column to the uncovered rows it may matter to
// (step 4).
void DeferredAdjustments::offer_column(int column) {
  const int rows = steps_.rows_;
  // Every value met since the deferral began lies within base_magnitude_ +
  // 2 * adjusted_sum_; each cell has had at most two roundings per
  // adjustment, each dual at most one, and the bound itself four more.
  const double magnitude = base_magnitude_ + 2.0 * adjusted_sum_;
  const double slack =
      (8.0 * static_cast<double>(adjustment_count_) + 80.0) * magnitude * 0x1p-52;
  const double shift = col_dual_[column] + slack;
  // All rows at once, branch-free (a covered row's floor is -inf: it
  // passes as skipped, and its bound above the least is never used), then
  // the cells that may matter are read.
  char* read = offer_read_.data();
  const std::size_t at = static_cast<std::size_t>(column) * rows;
  const bool in_steps = !base_steps_by_column_.empty();
  // low + (steps - 1) * step lies below the starting cell.
  const double scale = in_steps ? base_step_ : 1.0;
  const double base_shift = in_steps ? shift + (base_step_ - base_low_) : shift;
  offers_scanned_ += rows;
  if (offer_least_bases(column, scale, base_shift, slack)) return;
  double* above = steps_.above_least_.data();
  if (in_steps) {
    bound_offers(&base_steps_by_column_[at], scale, row_dual_.data(), base_shift,
                 offer_floor_.data(), above, read, rows, ceiling_live_);
  } else {
    bound_offers(&base_by_column_[at], scale, row_dual_.data(), base_shift, offer_floor_.data(),
                 above, read, rows, ceiling_live_);
  }
  // Few rows are read, or had their above least lowered (which their
  // entries in the tree follow): the flags are scanned sixteen at a time,
  // and the rows' cells, one cache miss each, are all asked for before the
  // first is used.
  offer_rows_.clear();
  auto take = [&](int r) {
    if (read[r] == 1) {
      will_read_cell(r, column);
    } else {
      steps_.update_floor(r);
    }
  };
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= rows; i += 16) {
    const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + i));
    unsigned marked = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(flags, zero))) & 0xffffu;
    for (; marked != 0; marked &= marked - 1) take(i + __builtin_ctz(marked));
  }
#endif
  for (; i < rows; i++) {
    if (read[i]) take(i);
  }
  read_offered_cells(column);
}

// Row r will read the offered column's cell: a cache miss, asked for now.
void DeferredAdjustments::will_read_cell(int r, int column) {
  __builtin_prefetch(&steps_.cost_.m_matrix[r][column]);
  offer_rows_.push_back(r);
}

void DeferredAdjustments::read_offered_cells(int column) {
  offers_read_ += static_cast<double>(offer_rows_.size());
  double* const* cells = steps_.cost_.m_matrix;
  for (int r : offer_rows_) steps_.offer(r, column, cells[r][column]);
}

// A column is listed at its second offer: in a wide matrix most columns
// are never offered, and many only once. Its least bases then go to
// least_by_column_, the last of them to least_listed_.
void DeferredAdjustments::list_least_bases(int column) {
  const int rows = steps_.rows_;
  LeastEntry* out = &least_by_column_[static_cast<std::size_t>(column) * least_bases_];
  const std::size_t at = static_cast<std::size_t>(column) * rows;
  if (!base_steps_by_column_.empty()) {
    list_least_of_column(&base_steps_by_column_[at], rows, least_bases_, out, least_scratch_);
  } else {
    list_least_of_column(&base_by_column_[at], rows, least_bases_, out, least_scratch_);
  }
  least_listed_[column] = out[least_bases_ - 1].base;
}

// The offers of a column through its least bases, when every row not
// listed there is sure to skip the column: its bound lies above the row's
// floor and above least, whose largest, less the row's dual, the tree
// bounds. The rows are judged as bound_offers does; a row whose bound is
// above its floor takes the bound as above least when that is lower, the
// others read the cell. The tree's value and the sums here carry a few
// roundings each, far below the slack added to the limit. False, having
// done nothing, when the listed bases do not reach past the limit.
bool DeferredAdjustments::offer_least_bases(int column, double scale, double base_shift,
                                            double slack) {
  if (least_bases_ == 0) return false;
  LeastState& state = least_state_[column];
  if (state == LeastState::never_offered) {
    state = LeastState::offered_once;
    return false;
  }
  if (state == LeastState::offered_once) {
    state = LeastState::listed;
    list_least_bases(column);
  }
  // Most offers read a few lines of the list, far from the cache: asked
  // for before the limit is known.
  const LeastEntry* least = &least_by_column_[static_cast<std::size_t>(column) * least_bases_];
  for (int line = 0; line < 8; line++) {
    __builtin_prefetch(reinterpret_cast<const char*>(least) + 64 * line);
  }
  const double limit = ((offer_ceiling_.max() - phase_sum_) + base_shift) + slack;
  if (!(static_cast<double>(least_listed_[column]) * scale > limit)) return false;
  // The same test row by row, against the row's own entry in the tree.
  const double to_row_limit = (base_shift - phase_sum_) + slack;
  double* above = steps_.above_least_.data();
  offer_rows_.clear();
  for (int c = 0; c < least_bases_; c++) {
    const double base = static_cast<double>(least[c].base) * scale;
    if (base > limit) break;
    const int r = least[c].row;
    if (base > offer_ceiling_.value(r) + to_row_limit) continue;
    const double bound = (base + row_dual_[r]) - base_shift;
    if (bound > offer_floor_[r]) {
      if (bound < above[r]) {
        above[r] = bound;
        steps_.update_floor(r);
      }
    } else {
      will_read_cell(r, column);
    }
  }
  read_offered_cells(column);
  return true;
}

}  // namespace coopt
