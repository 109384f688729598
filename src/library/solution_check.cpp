/*
 * Decides whether a cost matrix can be solved and whether an alignment with its reduced matrix is
 * a true solution of it, and words each refusal. A solution passes from the cheap tests to the
 * dear ones: shapes, the alignment's columns, the reduced matrix row by row, the row range, and
 * only then an exact solve. The order matters, because later steps index by what earlier ones have
 * proved. Where the exact solve says the alignment is not optimal, talquin's two solves in doubles
 * are run again and compared with it. The checks return statuses; the text is made separately from
 * the status and the caller's names.
 */
#include "solution_check.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "fast_solve.h"
#include "message_text.h"
#include "munkres.h"

namespace coopt {

CostsCheck check_costs(const Matrix<double>& costs) {
  CostsCheck check;
  if (costs.m_rows <= 0 || costs.m_columns <= 0) {
    check.status = CostsStatus::empty;
  } else if (costs.m_rows > costs.m_columns) {
    check.status = CostsStatus::more_rows_than_columns;
  }
  // A refused shape leaves row and column at -1, since no cell is to blame.
  if (check.status != CostsStatus::fits) return check;
  for (int i = 0; i < costs.m_rows; i++) {
    const double* row = costs.m_matrix[i];
    for (int j = 0; j < costs.m_columns; j++) {
      // The test is written for the good case because a comparison with NaN is false: NaN and both
      // infinities fall through to the refusal, infinities as beyond_range. The scan runs row by
      // row, so the cell reported is the first in reading order.
      if (std::fabs(row[j]) <= LARGEST_COST) continue;
      check.status = std::isnan(row[j]) ? CostsStatus::not_a_number : CostsStatus::beyond_range;
      check.row = i;
      check.column = j;
      return check;
    }
  }
  return check;
}

std::string costs_message(const CostsCheck& check, const std::string& name, bool cells) {
  const std::string shown = message_text(name);
  // Built for every status but appended only to the two that concern a value, where row and column
  // have been set.
  const std::string cell = cells ? " (row " + std::to_string(check.row) + ", column " +
                                       std::to_string(check.column) + ")"
                                 : "";
  switch (check.status) {
    case CostsStatus::empty:
      return shown + " must have positive number of rows and columns";
    case CostsStatus::more_rows_than_columns:
      return shown + " has more rows than columns";
    case CostsStatus::not_a_number:
      return shown + " holds a NaN" + cell;
    case CostsStatus::beyond_range:
      return shown + " holds a cost beyond +-1e300, too large to solve safely" + cell;
    case CostsStatus::fits:
      break;
  }
  return "";
}

InputNames library_names(int start_row, int end_row) {
  return {"alignment", "reduced", "cost matrix",
          std::to_string(start_row) + " and " + std::to_string(end_row), true};
}

namespace {

ReducedCosts check_reduced_costs(const Matrix<double>& original, const Matrix<double>& modified,
                                 const std::vector<int>& alignment) {
  ReducedCostsCheck check(original, alignment);
  // Reads modified with the row count and, in add_row, the column count of original, so the two
  // must already have equal dimensions; check_solution_shape makes sure of that.
  for (int i = 0; i < original.m_rows; i++) check.add_row(i, modified.m_matrix[i]);
  return check.result();
}

// Whether talquin, by the Munkres steps or with --fast, writes exactly this
// alignment for the costs that work holds. Both solves are deterministic
// (neither depends on the thread count), so solving again tells; each
// turns work into reduced costs, so refill(work) puts the costs back for
// the second (false when it cannot).
bool written_by_talquin(Matrix<double>& work, const std::function<bool(Matrix<double>&)>& refill,
                        const std::vector<int>& alignment, const std::atomic<bool>* stop) {
  std::vector<int> written;
  fast_solve(written, work, nullptr, stop);
  // Equality is entry by entry, so another alignment of equal cost does not count. A match here
  // spares both the refill and the Munkres solve.
  if (written == alignment) return true;
  if (!refill(work)) return false;
  Munkres munkres;
  munkres.set_stop_flag(stop);
  munkres.solve(written, work);
  return written == alignment;
}

bool written_by_talquin(const Matrix<double>& costs, const std::vector<int>& alignment,
                        const std::atomic<bool>* stop) {
  // The solves overwrite their matrix, so they get a copy and the caller's costs stay as they
  // were.
  Matrix<double> work = costs;
  return written_by_talquin(work, [&](Matrix<double>& again) { return (again = costs, true); }, alignment, stop);
}

}  // namespace

double reduced_cost_tolerance(int rows, double largest) {
  // The square is taken in double because rows * rows can overflow an int, from 46341 rows on. For
  // 100 rows and a largest value of 1000 the result is 1e-11 + 4 * 10001 * 1000 * 2^-53, about
  // 4.45e-9.
  const double n = static_cast<double>(rows);
  return 1e-11 + 2.0 * 2.0 * (n * n + 1.0) * std::ldexp(largest, -53);
}

ReducedCostsCheck::ReducedCostsCheck(const Matrix<double>& original, const std::vector<int>& alignment)
    : original_(original), alignment_(alignment) {}

void ReducedCostsCheck::add_row(int i, const double* m) {
  if (!fits_) return;
  const int columns = original_.m_columns;
  const double* o = original_.m_matrix[i];
  // Row 0 must come first: it sizes and fills v_, which every later row reads. Taking v_ from it
  // fixes the free constant between row and column values, so u of row 0 comes out 0. Example:
  // original row {5, 7}, reduced {0, 3}, aligned column 0 give v = {5, 4}. A next row {10, 8} with
  // reduced {1, 0}, aligned column 1, gives u = 8 - 4 = 4 and residual (10 - 1) - 4 - 5 = 0; with
  // a reduced 2 in place of the 1 the residual would be 1.
  if (i == 0) {
    // v from row 0, u from each row's aligned cell.
    v_.resize(static_cast<std::size_t>(columns));
    for (int j = 0; j < columns; j++) v_[j] = o[j] - m[j];
  }
  const int a = alignment_[i];
  // Compared exactly, without tolerance; -0.0 passes as zero here and in the sign test below.
  bool fits = m[a] == 0.0;
  const double u = (o[a] - m[a]) - v_[a];
  u_.push_back(u);
  double row_residual = 0.0;
  double row_largest = 0.0;
  for (int j = 0; j < columns; j++) {
    // Also false for a NaN entry, which is therefore refused as if it were negative.
    fits &= m[j] >= 0.0;
    const double residual = std::fabs(((o[j] - m[j]) - u) - v_[j]);
    // std::max keeps its first argument when the second is NaN, so a NaN residual would vanish
    // here; the separate flag records it.
    row_residual = std::max(row_residual, residual);
    // inf - inf, from a modified matrix near the largest double, fails.
    not_a_number_ |= residual != residual;
    row_largest = std::max(row_largest, std::max(std::fabs(o[j]), std::fabs(m[j])));
  }
  if (!fits) {
    fits_ = false;
    return;
  }
  largest_residual_ = std::max(largest_residual_, row_residual);
  largest_ = std::max(largest_, row_largest);
}

ReducedCosts ReducedCostsCheck::result() const {
  if (!fits_) return ReducedCosts::negative_or_aligned_nonzero;
  // Continuing the 100-row example, residuals up to about 4 * 4.45e-9 = 1.78e-8 are accepted, so a
  // cell off by 0.001 gives no_duals.
  const double tolerance = reduced_cost_tolerance(original_.m_rows, largest_);
  const bool duals =
      !not_a_number_ && largest_residual_ <= 4.0 * tolerance + 16.0 * std::ldexp(largest_, -53);
  return duals ? ReducedCosts::fit : ReducedCosts::no_duals;
}

SolutionStatus check_alignment(int rows, int columns, const std::vector<int>& alignment) {
  if (alignment.size() != static_cast<std::size_t>(rows)) return SolutionStatus::different_row_count;
  std::vector<bool> used(static_cast<std::size_t>(columns), false);
  for (const int column : alignment) {
    // The range tests stand before used[column] so that the index is valid when it is read. With 3
    // columns, {0, 2, 0} is refused at its third entry.
    if (column < 0 || column >= columns || used[column]) return SolutionStatus::columns_not_distinct;
    used[column] = true;
  }
  return SolutionStatus::fits;
}

SolutionStatus check_solution_shape(const Matrix<double>& costs, const std::vector<int>& alignment,
                                    const Matrix<double>& reduced, long long start_row,
                                    long long end_row) {
  const int rows = costs.m_rows;
  if (reduced.m_rows != rows || reduced.m_columns != costs.m_columns) {
    return SolutionStatus::different_dimensions;
  }
  // Must precede the reduced matrix's check, which uses alignment[i] as a column index without
  // testing it.
  const SolutionStatus columns = check_alignment(rows, costs.m_columns, alignment);
  if (columns != SolutionStatus::fits) return columns;
  return check_reduced_and_range(check_reduced_costs(costs, reduced, alignment), rows, start_row, end_row);
}

SolutionStatus check_reduced_and_range(ReducedCosts reduced, int rows, long long start_row,
                                       long long end_row) {
  switch (reduced) {
    case ReducedCosts::negative_or_aligned_nonzero:
      return SolutionStatus::negative_or_aligned_nonzero;
    case ReducedCosts::no_duals:
      return SolutionStatus::no_row_and_column_values;
    case ReducedCosts::fit:
      break;
  }
  const bool int_rows = start_row >= INT_MIN && start_row <= INT_MAX && end_row >= INT_MIN &&
                        end_row <= INT_MAX;
  // An empty range, end before start, is accepted wherever it lies, provided both ends fit an int.
  // With 4 rows, 2 to 5 is refused and 5 to 4 passes.
  if (!int_rows || (end_row >= start_row && (start_row < 0 || end_row > rows - 1))) {
    return SolutionStatus::rows_outside;
  }
  return SolutionStatus::fits;
}

SolutionStatus check_optimal(const Matrix<double>& costs, const std::vector<int>& alignment,
                             std::optional<ExactAssignment>& exact,
                             const std::atomic<bool>* stop, const BinaryCells& binary_cells) {
  exact = ExactAssignment::scale(costs, Width::int3072, binary_cells);  // every finite cost scales
  exact->solve_from_doubles(costs, stop);
  // The short circuit keeps talquin's solves for alignments that failed the exact test. When they
  // fail too, exact still holds its solve.
  if (exact->is_optimal(alignment) || written_by_talquin(costs, alignment, stop)) {
    return SolutionStatus::fits;
  }
  return SolutionStatus::not_optimal;
}

SolutionStatus check_optimal_consuming(Matrix<double>& costs, const std::vector<int>& alignment,
                                       std::optional<ExactAssignment>& exact,
                                       const std::function<bool(Matrix<double>&)>& reread,
                                       const BinaryCells& binary_cells, const DualGuess* duals) {
  exact = ExactAssignment::scale_consuming(costs, binary_cells);
  // A certificate that is adopted takes the place of the solve; without duals, or when they are
  // rejected, the full solve runs. Either way is_optimal gives the verdict.
  if (duals == nullptr || !exact->adopt_certificate(alignment, duals->u, duals->v)) exact->solve_scaled();
  if (exact->is_optimal(alignment)) return SolutionStatus::fits;
  // A solve in doubles may end a hair above the least (reals, thousands of
  // rows): talquin's solves are asked, each on doubles of its own. When the
  // file gives them, the scaled costs go meanwhile and are made again
  // after, so that the costs are never held twice; else they are kept, and
  // give the doubles.
  bool written = false;
  // Each read into an empty matrix, so that old and new are not held at
  // once.
  const auto read_again = [&](Matrix<double>& work) {
    work = Matrix<double>();
    return reread(work);
  };
  // The first of up to three readings. The second, inside written_by_talquin, happens only if the
  // fast solve wrote another alignment, and the last one below serves to rebuild exact.
  if (read_again(costs)) {
    // Dropped only once the reading has succeeded, because the other branch makes its doubles from
    // exact.
    exact.reset();
    written = written_by_talquin(costs, read_again, alignment, nullptr);
    // Needed whatever the solves said: they have turned costs into reduced costs, and scaling must
    // start from the originals.
    if (!read_again(costs)) return SolutionStatus::not_optimal;
    exact = ExactAssignment::scale_consuming(costs, binary_cells);
    exact->solve_scaled();
  } else {
    // Reads exact on each call, so exact has to stay alive until both solves are done.
    const auto rebuild = [&](Matrix<double>& work) { return (work = exact->costs_as_doubles(), true); };
    rebuild(costs);
    written = written_by_talquin(costs, rebuild, alignment, nullptr);
  }
  costs = Matrix<double>();
  return written ? SolutionStatus::fits : SolutionStatus::not_optimal;
}

SolutionCheck check_solution(const Matrix<double>& costs, const std::vector<int>& alignment,
                             const Matrix<double>& reduced, long long start_row, long long end_row,
                             const std::atomic<bool>* stop) {
  SolutionCheck check;
  // Set before any check, so that a refusal also carries the dimensions its message needs.
  check.rows = costs.m_rows;
  check.columns = costs.m_columns;
  check.status = check_solution_shape(costs, alignment, reduced, start_row, end_row);
  if (check.status == SolutionStatus::fits) {
    check.status = check_optimal(costs, alignment, check.exact, stop);
  }
  // check_optimal leaves its solve in exact even for not_optimal; clearing it here means callers
  // find exact filled only when the solution fits.
  if (check.status != SolutionStatus::fits) check.exact.reset();
  return check;
}

std::string solution_message(SolutionStatus status, int rows, int columns, const InputNames& names) {
  const std::string alignment = message_text(names.alignment);
  const std::string modified = message_text(names.modified);
  const std::string original = message_text(names.original);
  switch (status) {
    case SolutionStatus::different_dimensions:
      return original + " and " + modified + " do not have the same dimensions";
    case SolutionStatus::different_row_count:
      return alignment + " and the paired cost matrices do not have the same number of rows";
    case SolutionStatus::columns_not_distinct:
      // Columns count from 0, so a matrix of 5 columns is described as 0 to 4.
      return alignment + " must hold distinct columns within 0 and " + std::to_string(columns - 1);
    case SolutionStatus::negative_or_aligned_nonzero:
      return modified + " cannot belong to " + alignment +
             ": it has a negative entry or a non-zero aligned cell";
    case SolutionStatus::no_row_and_column_values:
      return modified + " cannot belong to " + alignment + ": " + original +
             " minus it is not a value per row plus a value per column";
    case SolutionStatus::rows_outside:
      return message_text(names.rows) + " do not lie within the rows 0 to " +
             std::to_string(rows - 1) + " of " + original;
    case SolutionStatus::not_optimal:
      return alignment + " is not an optimal assignment of " + original;
    case SolutionStatus::fits:
      break;
  }
  return "";
}

namespace {

// The range of within, in the words of every entry point.
constexpr const char* WITHIN_RANGE = "number from 0 to 1e300";

// Whether digits * 10^exponent <= 10^300 (= LARGEST_COST).
bool at_most_largest_cost(const BigNatural& digits, int exponent) {
  // Zero goes first because its size does not depend on the exponent, which the length test below
  // would count.
  if (digits.is_zero()) return true;
  const int length = static_cast<int>(digits.decimal().size());
  // A number of L digits times 10^e lies from 10^(L+e-1) up to but not including 10^(L+e). A sum
  // of 300 or less is thus below 10^300, 302 or more is above it, and only 301 needs the
  // comparison. There 300 - exponent equals L - 1, so the powers are never negative. Example: 1
  // with exponent 300 meets the bound 1 and passes; 15 with exponent 299 meets the bound 10 and
  // fails.
  if (length + exponent > 301) return false;
  if (length + exponent < 301) return true;
  BigNatural bound(1);  // 10^(300 - exponent), of the same length as digits
  bound.multiply_by_power_of_5(300 - exponent);
  bound.shift_left(300 - exponent);
  return compare(digits, bound) <= 0;
}

}  // namespace

std::optional<ExactLimit> checked_within(double within) {
  // 1e300 stands for 10^300 exactly, and every double above it for more.
  if (!(within >= 0.0) || !(within <= LARGEST_COST)) return std::nullopt;
  return exact_limit(within);
}

std::optional<ExactLimit> checked_within(std::string_view text) {
  std::optional<ExactLimit> limit = parse_exact_limit(text);
  // Judged on the digits rather than on a rounded double, so a text slightly above 10^300 is
  // refused even where the nearest double would be 1e300.
  if (!limit || limit->negative || !at_most_largest_cost(limit->digits, limit->twos)) return std::nullopt;
  return limit;
}

std::string within_message(const std::string& shown) {
  // Here shown goes in as it stands, while within_option_message passes it through message_text
  // and has no short form for an empty one.
  return std::string("within must be a ") + WITHIN_RANGE + (shown.empty() ? "" : ", not " + shown);
}

std::string within_option_message(const std::string& shown) {
  return std::string("--within takes a decimal ") + WITHIN_RANGE + ", not " + message_text(shown);
}

bool count_fits(long long k) { return k >= 0; }

std::string count_message(const std::string& shown) { return "k must not be negative, not " + shown; }

}  // namespace coopt
