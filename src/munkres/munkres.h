// Munkres (Hungarian) method on a dense cost matrix with rows <= columns.
//
//   coopt::Munkres munkres(&std::cout);          // progress lines, or nullptr
//   std::vector<int> alignment;
//   munkres.solve(alignment, matrix);            // matrix now holds the reduced costs
//
// Every optimal pair of a row range comes from the exact engine
// (exact_assignment.h), not from re-solves here.
//
// The method runs as numbered steps, each naming the step to run next:
//   step 1-2  reduce the costs, star a first set of independent zeros  -> 3
//   step 3    cover every column holding a star; done when all rows are -> 0 | 4
//   step 4    prime the first uncovered zero in row-major order, first
//             making one by an adjustment when there is none; a prime
//             beside a star covers its row and uncovers the star's column -> 4 | 5
//   step 5    flip the alternating prime/star path from the last prime -> 3
//
// Invariants between the steps:
//   - each row and each column holds at most one star;
//   - between a step 3 and the next step 5 each row holds at most one prime,
//     and step 5 leaves no prime anywhere;
//   - right after step 3 no row is covered and exactly the star columns are;
//     within a phase (step 3 to step 5) rows only get covered and columns
//     only get uncovered;
//   - after step 1-2 no reduced cost is negative (every row is reduced by its
//     true minimum), and every star sits on an exact 0.
//
// An adjustment by d adds d to every covered row and subtracts d from every
// uncovered column.
//
// The results are exactly those of running the steps literally (the test
// suite keeps such a model and compares bit for bit), only faster:
//   - marks live in index arrays (the star of each row and of each column,
//     the prime of each row), so every lookup is O(1);
//   - step 4 does not rescan the matrix: each uncovered row keeps its first
//     non-positive cell and its least positive cell (earliest column on
//     ties) over the uncovered columns; a newly uncovered column is offered
//     to every uncovered row, and an adjustment, which has to visit those
//     cells anyway, recomputes them as it goes. Every cell still receives
//     exactly the additions and subtractions of the literal steps, in the
//     same order, so every bit agrees;
//   - when every cost is an integer small enough for all sums to stay exact
//     in doubles, the adjustments are kept as row and column offsets instead
//     of being applied cell by cell (integer_solve.cpp), which gives
//     the same values because no operation rounds; there a newly uncovered
//     column reaches only the rows where it holds a zero until the next
//     adjustment needs every row's least value;
//   - otherwise solve defers the adjustments: each only logs its value, and
//     the phase's operations reach the cells once, at the next step 3, in
//     the literal order per cell (deferred_adjustments.cpp, the vectorised
//     kernel in munkres_replay.cpp), rows split over the threads. Offers of
//     a newly uncovered column skip the rows a rounding bound rules out, and
//     step 3 rebuilds each row's view from a few listed least columns.
//     Each cell's operations are fixed by the phase, not by which thread
//     replays it, so the results never depend on the thread count.
#ifndef COOPT_MUNKRES_H
#define COOPT_MUNKRES_H

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <utility>
#include <vector>

#include "deferred_adjustments.h"
#include "matrix.h"
#include "stopped.h"

namespace coopt {

class Munkres {
 public:
  // step3_progress: where step 3 writes its "progress = " lines, or nullptr
  // for silence. talquin passes standard output, vornish passes nothing.
  explicit Munkres(std::ostream* step3_progress = nullptr);
  Munkres(const Munkres&) = delete;
  Munkres& operator=(const Munkres&) = delete;
  ~Munkres();

  // Solves matrix (rows >= 1, columns >= rows, finite costs). On return
  // alignment has one distinct column per row and matrix holds the reduced
  // costs, with a 0 on every aligned cell and no negative entry. Works in
  // the caller's storage: no copy of the matrix is made.
  void solve(std::vector<int>& alignment, Matrix<double>& matrix);

  // A flag another thread may raise to end a long solve: checked once per
  // phase, it makes solve throw Stopped (the matrix given to it then holds
  // unspecified values).
  void set_stop_flag(const std::atomic<bool>* stop) { stop_ = stop; }

  // Threads that solve may use for its bulk passes (1 or more; the default
  // is every core the process may run on). The results never depend on it.
  void set_threads(int threads) { deferred_.set_threads(threads < 1 ? 1 : threads); }

 private:
  friend struct MunkresTestAccess;  // tests drive the steps one by one
  friend class DeferredAdjustments;
  friend class IntegerSolve;

  // What a step asks for next; the numbers are the steps'.
  enum class Next {
    done = 0,
    step3 = 3,
    step4 = 4,
    step5 = 5,
  };

  void start(int rows, int columns);
  Next run_steps(Next next);
  Next step12();
  Next step3();
  Next step4();
  Next step5();
  void offer(int row, int column, double value);
  void rebuild_row(int row);
  void rebuild_uncovered();
  void adjust(double delta);
  void offer_column(int column);
  void update_floor(int row) {
    if (!deferred_.active()) return;
    constexpr double HUGE_COST = std::numeric_limits<double>::infinity();
    deferred_.set_floor(row, row_covered_[row] ? -HUGE_COST : least_column_[row] >= 0 ? least_[row] : HUGE_COST);
  }
  void mark_zero_row(int row) { zero_rows_[row >> 6] |= std::uint64_t{1} << (row & 63); }
  void unmark_zero_row(int row) { zero_rows_[row >> 6] &= ~(std::uint64_t{1} << (row & 63)); }
  void report_progress(int count);
  void check_stop() const;

  std::ostream* step3_progress_;
  const std::atomic<bool>* stop_ = nullptr;
  // Covered columns counted by this object's first step 3; -1 until then.
  // Each program makes one solver object, so this is the run's first count.
  int first_covercount_ = -1;

  Matrix<double> cost_;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<char> row_covered_;
  std::vector<char> col_covered_;
  int zero_row_ = 0;
  int zero_col_ = 0;
  // The marks: column of each row's star, row of each column's star, column
  // of each row's prime; -1 for none.
  std::vector<int> star_in_row_;
  std::vector<int> star_in_col_;
  std::vector<int> prime_in_row_;

  // Step 4's view of each uncovered row over the uncovered columns: the
  // earliest column holding a non-positive value (-1 if none), the least
  // positive value with its earliest column (-1 if none), and a lower bound
  // on every value above the least (+inf if none is known).
  std::vector<int> uncovered_columns_;
  std::vector<int> first_zero_;
  std::vector<double> least_;
  std::vector<int> least_column_;
  std::vector<double> above_least_;
  std::vector<double> column_delta_;
  std::vector<int> primed_rows_;
  std::vector<std::pair<int, int>> path_;
  // The uncovered rows whose first_zero_ is set, one bit each.
  std::vector<std::uint64_t> zero_rows_;

  // The deferral of the adjustments of real costs.
  DeferredAdjustments deferred_;
};

}  // namespace coopt

#endif
