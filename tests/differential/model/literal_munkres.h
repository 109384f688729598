// The reference model of the solver and the enumeration: a straight,
// unoptimised transcription of the steps, every cell reached through the
// checked access, whole matrices copied where the method says so. It is
// kept for clarity, not speed; the production code in src/ must produce
// exactly what this produces (alignments, reduced matrices bit for bit,
// pair sets, progress lines) and the differential tests hold it to that.
//
// Munkres (Hungarian) method on a dense cost matrix with rows <= columns,
// and enumeration of every optimal pair of a row range.
//
// The method runs as numbered steps, each returning the step to run next:
//   step 1-2  reduce the costs, star a first set of independent zeros  -> 3
//   step 3    cover every column holding a star; done when all rows are -> 0 | 4
//   step 4    prime an uncovered zero, adjusting the costs first when
//             there is none; a prime beside a star covers its row and
//             uncovers the star's column                               -> 4 | 5
//   step 5    flip the alternating prime/star path from the last prime -> 3
//
// Invariants between the steps:
//   - each row and each column holds at most one star;
//   - between a step 3 and the next step 5 each row holds at most one prime,
//     and step 5 leaves no prime anywhere;
//   - right after step 3 no row is covered and exactly the star columns are;
//     step 4 only covers rows and uncovers columns;
//   - after step 1-2 no reduced cost is negative (every row is reduced by its
//     true minimum), and every star sits on an exact 0.
//
// An adjustment by d adds d to every covered row and subtracts d from every
// uncovered column; with s stars it lowers the reduced cost of every full
// assignment by d * (columns - rows + 1). A re-solve that needs an
// adjustment therefore never finds another assignment of the same cost, in
// exact arithmetic.
#ifndef LITERAL_MUNKRES_H
#define LITERAL_MUNKRES_H

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "matrix.h"

class LiteralMunkres {
 public:
  static constexpr int MARK_NONE = 0;
  static constexpr int MARK_STAR = 1;
  static constexpr int MARK_PRIME = 2;
  // Written into the cells that the enumeration excludes from their row.
  static constexpr double FORBIDDEN_COST = 1000000.0;
  // step4's answer when no uncovered cell may be primed: every uncovered
  // cell is excluded. Only an enumeration re-solve can get there.
  static constexpr int NO_CANDIDATE = -1;

  // step3_progress: where step 3 writes its "progress = " lines, or nullptr
  // for silence. The switch is a setting of the object rather than a build
  // flag so that both programs and the tests share one compiled solver:
  // talquin passes standard output, vornish passes nothing.
  explicit LiteralMunkres(std::ostream* step3_progress = nullptr);

  // Solves matrix (rows >= 1, columns >= rows). On return alignment has one
  // distinct column per row and matrix holds the reduced costs, with a 0 on
  // every aligned cell and no negative entry (for finite costs).
  void solve(std::vector<int>& alignment, coopt::Matrix<double>& matrix);

  // For rows start_row..end_row (empty when end_row < start_row) appends to
  // opt_pairs one set per row: every column the row receives in an
  // assignment whose original cost, summed in row order, equals that of
  // alignment exactly. Expects alignment and modified as solve left them
  // for original (checked by the caller) and the range inside the rows.
  // Writes one "progress = " line per row to progress.
  void vornish(std::vector<std::set<int>>& opt_pairs, std::vector<int>& alignment,
               coopt::Matrix<double>& modified, coopt::Matrix<double>& original, int start_row, int end_row,
               std::ostream& progress);

  int step12();
  int step3();
  int step4();
  int step5();

  // Diagnostic: writes "zero-count at <label> = <n>" on standard output,
  // n being the number of cells of cost equal to 0.
  void countzeros(std::string label);

  coopt::Matrix<int> marks;
  coopt::Matrix<double> cost;
  std::vector<bool> row_covered;
  std::vector<bool> col_covered;
  int zero_row = 0;
  int zero_col = 0;
  int rows = 0;
  int columns = 0;

 private:
  bool is_excluded(int row, int column) const;

  std::ostream* step3_progress_;
  // Covered columns counted by this object's first step 3; -1 until then.
  // Each program makes one solver object, so this is the run's first count.
  int first_covercount_ = -1;
  // During an enumeration re-solve: the row whose known columns may not be
  // primed, and those columns. excluded_row_ is -1 otherwise.
  int excluded_row_ = -1;
  const std::set<int>* excluded_columns_ = nullptr;
};

#endif
