// The solve for small integer costs, with the adjustments kept as row and
// column offsets instead of being applied cell by cell (integer_solve.cpp
// explains why that gives the literal steps' values and choices).
//
//   switch (IntegerSolve(munkres).run()) { ... }  // munkres loaded, no mark
//
// It works on the Munkres object it is given: its matrix, marks, covers and
// progress lines. The object holds the run's working state only, so make
// it for one run and drop it before the steps go on (its copies of the
// matrix by column are large).
#ifndef COOPT_INTEGER_SOLVE_H
#define COOPT_INTEGER_SOLVE_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zeroed_blocks.h"

namespace coopt {

class Munkres;

class IntegerSolve {
 public:
  enum class Outcome {
    not_eligible,  // costs not all small integers; nothing was touched
    solved,
    // Sums grew past the exact range midway: the matrix holds the exact
    // current values and the covers, marks and row views are set for step 4.
    continue_at_step4,
  };

  explicit IntegerSolve(Munkres& steps);
  IntegerSolve(const IntegerSolve&) = delete;
  IntegerSolve& operator=(const IntegerSolve&) = delete;

  Outcome run();

 private:
  friend struct MunkresTestAccess;  // the tests choose the offers' copy

  // Step 1-2.
  bool reduce_and_star();
  void finish_row(int i);
  void list_row_zeros(int i);
  // The set N of columns that never held a star, and each row's least
  // columns in it.
  void start_n();
  void list_least_in_n(int i);
  void next_least_in_n(int i);
  // Steps 3-5 on levels.
  void start_views();
  void start_phase();
  bool run_phase();
  int first_queued_row();
  bool adjust_to_least_level(int& row);
  void hand_over();
  bool prime(int row);
  void cover(int row, int star);
  void offer_where_zero(int star);
  void end_phase();
  void add_to_covered_rows();
  void write_back();
  // Offers of an uncovered column.
  void offer_to_every_row(int column_index);
  template <bool thorough, typename Value>
  double offer_column_to_rows(const Value* column, int column_index, double shift);
  template <bool thorough>
  double offer_floor_to_rows(const std::uint16_t* column, int column_index, double shift);
  void offer_to_row(int i, double value, int column_index);
  void make_transposed();
  void make_floor();
  void queue_zero_row(int i) {
    zero_rows_[i >> 6] |= std::uint64_t{1} << (i & 63);
    first_word_ = std::min(first_word_, i >> 6);
  }
  // A row whose level is the total is queued with its level column as
  // takes_zero_before (again, if it already was: the same result).
  void queue_zero_row_at_level(int i) {
    queue_zero_row(i);
    if (takes_zero_before_[i] >= 0) takes_zero_before_[i] = level_column_[i];
  }

  Munkres& steps_;
  double** base_;  // the solver's matrix: base, after step 1-2
  int rows_;
  int columns_;

  // Step 1-2: the column minima of a square matrix (when some is
  // positive), and per column the rows where it holds a 0, while they are
  // few (zeros_listed_).
  std::vector<double> column_minimum_;
  bool column_reduced_ = false;
  int zero_list_limit_ = 0;
  std::vector<std::vector<int>> zeros_in_column_;
  std::vector<char> zeros_listed_;
  std::vector<int> row_zeros_;

  // The copies by column that offers read (integer_solve.cpp): 16-bit
  // floors while few rows read the cost itself (floor_offers_), else
  // floats when every cost fits one exactly (narrow_), else doubles.
  bool narrow_ = true;
  bool transposed_ = false;
  LargeVector<double> by_column_;
  LargeVector<float> by_column_narrow_;
  LargeVector<std::uint16_t> by_column_floor_;
  bool floor_offers_ = true;
  bool floored_ = false;
  double floor_scanned_ = 0.0;
  double floor_read_ = 0.0;

  // The offsets: adjustments made while each row was covered, and while
  // each column outside N was uncovered (those of N all got total_).
  std::vector<double> row_added_;
  std::vector<double> column_added_;
  std::vector<char> in_n_;
  std::vector<int> n_columns_;  // N, ascending
  double total_ = 0.0;
  int stars_ = 0;
  // Each row's listed least columns in N, ascending by (base, column), how
  // far down the list the row is, and the column it stands at (-1: none).
  std::vector<int> least_in_n_;
  std::vector<int> listed_;
  std::vector<int> listed_at_;

  // Each uncovered row's least level (value + total) over the uncovered
  // columns and its column; per uncovered column, column_added - total.
  std::vector<double> level_;
  std::vector<int> level_column_;
  std::vector<double> offset_;
  std::vector<int> phase_columns_;
  // The rows covered in this phase, and the total when each one was: a
  // covered row receives every later adjustment of the phase, which it
  // gets as one sum at the phase's end (exact, so the same value).
  std::vector<int> phase_rows_;
  std::vector<double> total_at_cover_;
  // Every uncovered row is in [live_begin_, live_end_) (rows often get
  // covered from one end).
  int live_begin_ = 0;
  int live_end_ = 0;
  // Uncovered rows whose level equals the total (they hold a zero), one bit
  // each; no word before first_word_ has a bit set.
  int words_ = 0;
  std::vector<std::uint64_t> zero_rows_;
  int first_word_ = 0;
  // What an offered value adds to reach a level, and the value below which
  // it gains (-inf for a covered row).
  std::vector<double> offer_add_;
  std::vector<double> threshold_;
  // Star columns uncovered in this phase whose offer so far reached only
  // the rows where they hold a 0.
  std::vector<int> pending_;
  // Which listed zeros a row would take: those in columns before this one.
  // -1 for a covered row and for a row something was added to (it holds no
  // zero in a column nothing was subtracted from); for the others the
  // level column when the level is the total, else no limit.
  std::vector<int> takes_zero_before_;
  // Set by an adjustment: rows other than the one it primes may have
  // reached the total unqueued. The next offer to every row queues them in
  // its pass; a column offered only where it holds a 0 queues them first.
  bool zeros_unqueued_ = false;
  // Whether the last prime came from an adjustment: the next one likely
  // will too, and needs the least level.
  bool adjusting_ = false;
  // The least level over the rows, when no level has changed since an
  // offer to every row computed it; NaN when unknown.
  double least_level_known_;
};

}  // namespace coopt

#endif
