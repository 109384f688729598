// What a cost matrix and a solution must be before the engine takes them,
// checked once for every entry point: the vornish program, the library's
// solve and optimal_pairs, and the Python module. Each check returns a
// status; solution_message and costs_message turn one into the line that
// every entry point prints or raises, with the names it gives its inputs
// (file paths in the program, "cost matrix", "alignment", "reduced" in the
// library).
//
//   coopt::SolutionCheck check = coopt::check_solution(costs, alignment, reduced, 0, rows - 1);
//   if (check.status != coopt::SolutionStatus::fits)
//     throw std::invalid_argument(coopt::solution_message(
//         check.status, check.rows, check.columns, coopt::library_names(0, rows - 1)));
//   // check.exact holds the exact solve of costs, ready for the pairs
//
// A solution is refused, in this order, when
//   - the reduced matrix has other dimensions than the costs;
//   - the alignment has another number of entries than the costs rows;
//   - the alignment does not hold distinct columns within the matrix;
//   - the reduced matrix has a negative entry or a non-zero aligned cell;
//   - costs - reduced is not a value per row plus a value per column, within
//     the rounding of the 11 decimals a modified matrix file holds and of
//     the solve that made it (it then belongs to other costs);
//   - the row range is not empty and leaves the rows;
//   - the alignment is not an optimal assignment of the costs. Optimal
//     means exactly the least total cost, in the costs' own decimal values,
//     or exactly an alignment that talquin (either way it solves) writes for
//     these costs: its solve may round, and then what its arithmetic gave is
//     accepted and nothing else. That is decided by solving again, only for
//     an alignment that is not exactly optimal, so the slack is zero
//     wherever talquin's arithmetic is exact and never wider than what its
//     rounding actually did; the 11 decimals of the file play no part in it.
#ifndef COOPT_SOLUTION_CHECK_H
#define COOPT_SOLUTION_CHECK_H

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coopt.h"
#include "exact_assignment.h"

namespace coopt {

// Whether a cost matrix may be solved: a row and a column at least, no more
// rows than columns, finite costs within +-LARGEST_COST.
enum class CostsStatus { fits, empty, more_rows_than_columns, not_a_number, beyond_range };
struct CostsCheck {
  CostsStatus status = CostsStatus::fits;
  int row = -1;  // the first cell refused, for the two value statuses
  int column = -1;
};
CostsCheck check_costs(const Matrix<double>& costs);

enum class SolutionStatus {
  fits,
  different_dimensions,
  different_row_count,
  columns_not_distinct,
  negative_or_aligned_nonzero,
  no_row_and_column_values,
  rows_outside,
  not_optimal,
};
struct SolutionCheck {
  SolutionStatus status = SolutionStatus::fits;
  int rows = 0;     // the costs' dimensions, for the messages
  int columns = 0;
  // When the solution fits: the exact solve of the costs, which gives the
  // pairs.
  std::optional<ExactAssignment> exact;
};

// The names the messages give the inputs.
struct InputNames {
  std::string alignment;
  std::string modified;
  std::string original;
  std::string rows;     // the row range as given, e.g. "2 and 5"
  bool cells = false;   // name the first refused cell of a cost matrix
};
// The library's and the Python module's names (rows: "<start> and <end>").
InputNames library_names(int start_row, int end_row);

// The checks on shapes, the alignment's columns, the reduced matrix and the
// range, without solving; the costs themselves must have passed
// check_costs. Rows outside the int range are given as long long.
SolutionStatus check_solution_shape(const Matrix<double>& costs, const std::vector<int>& alignment,
                                    const Matrix<double>& reduced, long long start_row,
                                    long long end_row);
// The check of the reduced matrix, a row at a time, so that a reduced
// matrix need not be held to be checked (vornish streams it in): one pass
// for two checks, whose failures are told in this order:
//   - every row has no negative entry and a 0 on its aligned cell (a row
//     that fails ends the check);
//   - original - reduced is, within rounding, a value per row plus a value
//     per column, as it is for reduced costs: the solve only ever adds to
//     rows and subtracts from columns. A reduced matrix of another problem
//     misses by the size of the costs themselves. The tolerance is 4
//     reduced_cost_tolerance (each fitted value carries the error of the
//     cells it came from, so a residual may carry four) plus the fit's own
//     few roundings of 2^-53 of the largest value; it needs the largest
//     |value| of both matrices, so the rows give that and the largest
//     residual, and result() compares them.
// original and alignment (one distinct column per row of original) are
// kept by reference; rows are added in order from 0, each with all its
// columns. The values fitted, u per row and v per column (original ==
// reduced + u_i + v_j, within rounding), stay for the exact check: where
// they are exact they may prove the alignment optimal at once (DualGuess).
enum class ReducedCosts { fit, negative_or_aligned_nonzero, no_duals };
struct DualGuess {
  std::vector<double> u;  // per row
  std::vector<double> v;  // per column
};
class ReducedCostsCheck {
 public:
  ReducedCostsCheck(const Matrix<double>& original, const std::vector<int>& alignment);
  void add_row(int row, const double* reduced_row);
  ReducedCosts result() const;
  // The values fitted, after every row was added.
  DualGuess take_duals() { return {std::move(u_), std::move(v_)}; }

 private:
  const Matrix<double>& original_;
  const std::vector<int>& alignment_;
  std::vector<double> v_;  // from row 0
  std::vector<double> u_;  // from each row's aligned cell
  bool fits_ = true;
  bool not_a_number_ = false;
  double largest_residual_ = 0.0;
  double largest_ = 0.0;
};
// The statuses that follow the reduced matrix's check, for a solution
// whose shapes and alignment fit: its result, then the row range.
SolutionStatus check_reduced_and_range(ReducedCosts reduced, int rows, long long start_row,
                                       long long end_row);

// Whether the costs of the given dimensions take the alignment: one entry
// per row, distinct columns within the columns.
SolutionStatus check_alignment(int rows, int columns, const std::vector<int>& alignment);
// Solves costs exactly and checks that alignment is optimal as above;
// exact holds the solve (throws Stopped when stop is raised).
// binary_cells: the cells the file reader marked (decimal_rule.h).
SolutionStatus check_optimal(const Matrix<double>& costs, const std::vector<int>& alignment,
                             std::optional<ExactAssignment>& exact,
                             const std::atomic<bool>* stop = nullptr,
                             const BinaryCells& binary_cells = {});
// check_optimal for a caller done with the doubles (vornish): costs is
// used up while it is scaled (ExactAssignment::scale_consuming), so that
// the costs are held once. Only an alignment that is not exactly optimal
// needs them again, to ask whether talquin writes it: reread(costs) fills
// an empty matrix with them (from their file, say) or returns false. When
// it can, the scaled costs go while talquin's solves run, each on its own
// reading, and are made again from a last one (not_optimal, exact empty,
// when that fails); when it cannot, the scaled costs give the doubles
// back, exactly and slowly. costs is empty on return. duals, when given,
// are tried first as the certificate of alignment (ExactAssignment::
// adopt_certificate), saving the solve where they prove it optimal.
SolutionStatus check_optimal_consuming(Matrix<double>& costs, const std::vector<int>& alignment,
                                       std::optional<ExactAssignment>& exact,
                                       const std::function<bool(Matrix<double>&)>& reread,
                                       const BinaryCells& binary_cells = {},
                                       const DualGuess* duals = nullptr);
// All of it, in order.
SolutionCheck check_solution(const Matrix<double>& costs, const std::vector<int>& alignment,
                             const Matrix<double>& reduced, long long start_row, long long end_row,
                             const std::atomic<bool>* stop = nullptr);

// The lines: "<name> holds a cost beyond +-1e300, too large to solve
// safely", "<alignment> is not an optimal assignment of <original>", ...
std::string costs_message(const CostsCheck& check, const std::string& name, bool cells);
std::string solution_message(SolutionStatus status, int rows, int columns, const InputNames& names);

// How far above the least cost the pairs or assignments asked for may lie:
// vornish's --within and the library's and the module's within. A number
// from 0 to LARGEST_COST (1e300), taken exactly (a double at its value as
// a cost, decimal_rule.h; a text as written, in the grammar of
// decimal_lexer.h); -0 is 0. Negative numbers, NaN, infinities and values
// beyond 1e300 are refused: nullopt.
std::optional<ExactLimit> checked_within(double within);
std::optional<ExactLimit> checked_within(std::string_view text);
// The words of a refusal, shown being the value as the caller gave it:
// "within must be a number from 0 to 1e300, not <shown>" (without ", not
// ..." when shown is empty), and vornish's "--within takes a decimal number
// from 0 to 1e300, not <shown>".
std::string within_message(const std::string& shown = "");
std::string within_option_message(const std::string& shown);

// k of the k best: a count >= 0 (0 asks for none, more than exist gives
// them all), and the words of a refusal, "k must not be negative, not
// <shown>". The programs' --best K has its own range (talquin.cpp).
bool count_fits(long long k);
std::string count_message(const std::string& shown);

// How far, within the rounding of its 11 decimals and of the solve that
// made it, a cell of a modified matrix may lie from the exact reduced cost:
// 5e-12 each way for the decimals, and 2^-53 of the largest value for each
// of the few roundings per adjustment, with fewer than rows adjustments per
// phase over at most rows phases. largest: the largest |value| of the
// original and the modified matrix. Only the check that costs - reduced is
// a value per row plus a value per column uses it.
double reduced_cost_tolerance(int rows, double largest);

}  // namespace coopt

#endif
