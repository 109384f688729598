// The deferred adjustments of real costs: Munkres's steps 3-5 without a
// pass over the matrix per adjustment (deferred_adjustments.cpp explains
// how). Held by a Munkres, which calls it at the points below while a
// solve of real costs runs; it reads and writes that solver's matrix and
// step 4's per-row views.
//
//   begin()                 after step 1-2 (or the integer path's hand-over)
//   log_adjustment(d)       instead of applying d to the cells
//   note_cover(row, column) step 4 covers row and uncovers column
//   offer_column(column)    the newly uncovered column, to every row that
//                           it may matter to
//   materialize_row(row)    before a row's cells are read again
//   close_phase(rebuild)    at step 3: every cell receives the phase's
//   open_phase()            adjustments; the next phase's log starts
//   leave_n(column)         step 5 gave column its first star
//   end()                   the solve is over: the copies are released
#ifndef COOPT_DEFERRED_ADJUSTMENTS_H
#define COOPT_DEFERRED_ADJUSTMENTS_H

#include <cstdint>
#include <limits>
#include <vector>

#include "column_copies.h"
#include "max_tree.h"
#include "zeroed_blocks.h"

namespace coopt {

class Munkres;

class DeferredAdjustments {
 public:
  explicit DeferredAdjustments(Munkres& steps);
  DeferredAdjustments(const DeferredAdjustments&) = delete;
  DeferredAdjustments& operator=(const DeferredAdjustments&) = delete;

  // Whether the solve's adjustments are being deferred (between begin and
  // end).
  bool active() const { return active_; }
  void begin();
  void end();
  // Threads for the replays (1 or more). The results never depend on it.
  void set_threads(int threads) { threads_ = threads; }

  void log_adjustment(double delta) {
    phase_delta_.push_back(delta);
    adjustment_count_++;
    adjusted_sum_ += delta;
    phase_sum_ += delta;
  }
  // Step 4 covered row and uncovered column at the latest adjustment.
  void note_cover(int row, int column) {
    const int adjustments = static_cast<int>(phase_delta_.size()) - 1;
    row_cover_at_[row] = adjustments;
    col_uncover_at_[column] = adjustments;
  }
  void leave_n(int column) { in_n_[column] = 0; }

  // What an offered cell must not exceed to matter to the row (its least
  // value, +inf without one, -inf when covered), and the row's entry in the
  // offers' tree while that is kept.
  void set_floor(int row, double floor) {
    offer_floor_[row] = floor;
    if (ceiling_live_) offer_ceiling_.set(row, ceiling_key(row));
  }
  // An adjustment moved the row's least and the bound above it down
  // together, as phase_sum_: the row's entry in the tree holds.
  void lower_floor(int row, double least) { offer_floor_[row] = least; }

  void open_phase();
  void close_phase(bool rebuild_views);
  void materialize_row(int row);
  void offer_column(int column);

 private:
  friend struct MunkresTestAccess;  // the tests' thresholds for small matrices

  void copy_offer_bases(bool in_steps);
  double ceiling_key(int row) const;
  void open_offer_ceiling();
  void replay_phase(int last, bool rebuild_views);
  bool offer_least_bases(int column, double scale, double base_shift, double slack);
  void list_least_bases(int column);
  void will_read_cell(int row, int column);
  void read_offered_cells(int column);
  void rebuild_row_from_candidates(int row);
  void rebuild_row_and_candidates(int row);

  Munkres& steps_;
  bool active_ = false;
  int threads_;
  // Below this many cell operations a phase is replayed on one thread.
  double thread_work_ = 4.0e6;

  // The phase's adjustment values (from index 1), the adjustment count at
  // which each row got covered and each column uncovered (NEVER: not yet),
  // and how many of the phase's adjustments each row has already received.
  std::vector<double> phase_delta_;
  std::vector<int> row_cover_at_;
  std::vector<int> col_uncover_at_;
  std::vector<int> row_applied_;
  std::vector<double> uncover_at_;
  std::vector<int> group_first_;
  // The wide kernels' masks of uncovered columns (fill_uncover_masks).
  std::vector<std::uint8_t> uncover_masks_;

  // Offers of a newly uncovered column skip the rows where it cannot
  // matter, judged from a lower bound of the cell: base + row_dual -
  // column_dual - slack, base being the matrix when the deferral began
  // (by column, in coarse steps or as floats), the duals the adjustments each
  // row and column received since, the slack a bound on rounding.
  // The starting matrix is kept either in steps of base_step_ from
  // base_low_ or as floats (deferred_adjustments.cpp).
  LargeVector<std::uint16_t> base_steps_by_column_;
  LargeVector<float> base_by_column_;
  double base_low_ = 0.0;
  double base_step_ = 1.0;
  // Rows the offers scanned and rows whose cell they read, since the copy.
  double offers_scanned_ = 0.0;
  double offers_read_ = 0.0;
  // Columns that never held a star (they are uncovered at every
  // adjustment), and for each row a few of them with its least values,
  // ascending by (value, column) when listed; -1 pads.
  std::vector<char> in_n_;
  std::vector<int> n_candidates_;
  // Per offer: which rows must read the cell, and those rows in order.
  std::vector<char> offer_read_;
  std::vector<int> offer_rows_;
  // set_floor's value per row.
  std::vector<double> offer_floor_;
  // The offers need only the rows whose bound lies at or below
  // max(floor, above least): with the largest of max(floor, above least) -
  // row_dual over the uncovered rows at hand, they read a column's least
  // bases first and stop where the bases pass it (deferred_adjustments.cpp).
  // The tree holds that value plus phase_sum_, the phase's adjustments so
  // far, so that an adjustment that moves a row's least and above down
  // together leaves the row's entry as it is; -inf for a covered row.
  // Kept between the phase's start and its end (ceiling_live_), on one
  // thread.
  MaxTree offer_ceiling_;
  bool ceiling_live_ = false;
  double phase_sum_ = 0.0;
  // Per column, its least_bases_ least bases (0: none kept), the last of
  // them, and how far its list is. Kept from this many rows: below, a
  // whole column is cheap.
  enum class LeastState : std::uint8_t { never_offered, offered_once, listed };
  int least_bases_wanted_ = 128;
  int least_bases_from_rows_ = 1024;
  LargeVector<LeastEntry> least_by_column_;
  std::vector<float> least_listed_;
  std::vector<LeastState> least_state_;
  std::vector<LeastEntry> least_scratch_;
  int least_bases_ = 0;
  // The adjustments each row and column received since the copy, the
  // largest magnitude of the copy, and the adjustments' sum and count since
  // then: what the offers' rounding slack is made of.
  std::vector<double> row_dual_;
  std::vector<double> col_dual_;
  double base_magnitude_ = 0.0;
  double adjusted_sum_ = 0.0;
  long long adjustment_count_ = 0;
};

}  // namespace coopt

#endif
