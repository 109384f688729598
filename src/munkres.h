// Munkres (Hungarian) method on a dense cost matrix with rows <= columns,
// and enumeration of every optimal pair of a row range.
//
// The method runs as numbered steps, each returning the step to run next:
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
// uncovered column; with s stars it lowers the reduced cost of every full
// assignment by d * (columns - rows + 1). A re-solve that needs an
// adjustment therefore never finds another assignment of the same cost, in
// exact arithmetic.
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
//     of being applied cell by cell (see munkres_exact.cpp), which gives the
//     same values because no operation rounds.
#ifndef MUNKRES_H
#define MUNKRES_H

#include <iosfwd>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "matrix.h"

class Munkres {
 public:
  static constexpr int MARK_NONE = 0;
  static constexpr int MARK_STAR = 1;
  static constexpr int MARK_PRIME = 2;
  // Written into the cells that the enumeration excludes from their row.
  static constexpr double FORBIDDEN_COST = 1000000.0;
  // step4's answer when no uncovered cell may be primed: every uncovered
  // cell is excluded. Only an enumeration re-solve can get there.
  static constexpr int NO_CANDIDATE = -1;
  // step4's answer in an enumeration re-solve whose adjustments have grown
  // too large for the repair to come back at the optimal cost.
  static constexpr int ABOVE_OPTIMUM = -2;

  // step3_progress: where step 3 writes its "progress = " lines, or nullptr
  // for silence. The switch is a setting of the object rather than a build
  // flag so that both programs and the tests share one compiled solver:
  // talquin passes standard output, vornish passes nothing.
  explicit Munkres(std::ostream* step3_progress = nullptr);

  // Solves matrix (rows >= 1, columns >= rows). On return alignment has one
  // distinct column per row and matrix holds the reduced costs, with a 0 on
  // every aligned cell and no negative entry (for finite costs). Works in
  // the caller's storage: no copy of the matrix is made.
  void solve(std::vector<int>& alignment, Matrix<double>& matrix);

  // For rows start_row..end_row (empty when end_row < start_row) appends to
  // opt_pairs one set per row: every column the row receives in an
  // assignment whose original cost, summed in row order, equals that of
  // alignment exactly. Expects alignment and modified as solve left them
  // for original (checked by the caller) and the range inside the rows.
  // Writes one "progress = " line per row to progress. Leaves its inputs
  // unchanged.
  void vornish(std::vector<std::set<int>>& opt_pairs, std::vector<int>& alignment,
               Matrix<double>& modified, Matrix<double>& original, int start_row, int end_row,
               std::ostream& progress);

  int step12();
  int step3();
  int step4();
  int step5();

  // Diagnostic: writes "zero-count at <label> = <n>" on standard output,
  // n being the number of cells of cost equal to 0. solve hands its reduced
  // matrix back to the caller without keeping a copy (so talquin holds one
  // matrix, not two), leaving cost empty; vornish leaves the modified matrix
  // in cost only when it enumerated by re-solves.
  void countzeros(std::string label);

  Matrix<double> cost;
  std::vector<char> row_covered;
  std::vector<char> col_covered;
  int zero_row = 0;
  int zero_col = 0;
  int rows = 0;
  int columns = 0;
  // The marks: column of each row's star, row of each column's star, column
  // of each row's prime; -1 for none.
  std::vector<int> star_in_row;
  std::vector<int> star_in_col;
  std::vector<int> prime_in_row;

 private:
  void start(int rows, int columns);
  void offer(int row, int column, double value);
  void rebuild_row(int row);
  void adjust(double delta);
  void enumerate_row_by_repairs(int r, std::set<int>& found, std::vector<std::set<int>>& opt_pairs,
                                std::size_t base, int k, int n, Matrix<double>& saved,
                                Matrix<double>& original, double optimal_cost, int real_rows);
  // The whole solve in exact integer arithmetic when the costs allow it.
  // Returns 0 when solved, -1 when the costs are not eligible (nothing was
  // touched), or 4 when the sums grew too large midway: cost then holds the
  // exact current values and the steps go on from step 4.
  int solve_exact();
  // vornish's sets in one pass over the zero graph, when the costs are
  // integers with exact sums and modified certifies original exactly;
  // false (nothing appended or printed) otherwise.
  bool enumerate_exact(std::vector<std::set<int>>& opt_pairs, std::vector<int>& alignment,
                       Matrix<double>& modified, Matrix<double>& original, int start_row,
                       int end_row, std::ostream& progress);
  void report_progress(int count);

  std::ostream* step3_progress_;
  // Covered columns counted by this object's first step 3; -1 until then.
  // Each program makes one solver object, so this is the run's first count.
  int first_covercount_ = -1;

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

  // During an enumeration re-solve: the row whose known columns may never be
  // primed (excluded_row_, -1 otherwise), flagged per column.
  int excluded_row_ = -1;
  std::vector<char> excluded_;
  // During an enumeration re-solve without exact sums: the sum of
  // adjustments beyond which no repair can price equal to the optimum
  // (-1 when not in use), and the sum so far. See munkres_vornish.cpp.
  double cutoff_ = -1.0;
  double adjusted_total_ = 0.0;
  double repair_cutoff(Matrix<double>& start, Matrix<double>& original,
                       const std::vector<int>& stars, int real_rows);
  // Rows and columns whose cells a re-solve changed, to restore only those.
  std::vector<char> row_touched_;
  std::vector<char> column_touched_;
  std::vector<int> touched_rows_;
  std::vector<int> touched_columns_;
};

#endif
