// coopt: one optimal assignment of a dense cost matrix, the reduced costs
// that prove it optimal, and every column that each row receives in some
// optimal assignment.
//
//   coopt::Matrix<double> costs;
//   if (coopt::read_paired_cost_matrix(costs, "costs.txt") != coopt::ReadStatus::OK) ...
//   coopt::Solution s = coopt::solve(costs);         // costs is left as it was
//   // s.alignment[i]: the column of row i; s.reduced: the reduced costs
//   auto pairs = coopt::optimal_pairs(costs, s.alignment, s.reduced, 0, costs.m_rows - 1);
//   // pairs[k]: every optimal column of row k, in ascending order
//   coopt::write_alignment_vector("alignment.txt", s.alignment);
//
// Installed (cmake --install), this header is <coopt/coopt.h> and the
// library the CMake target coopt::coopt of find_package(coopt CONFIG).
//
// The contract:
//   - A cost matrix has at least one row, at least as many columns as rows,
//     and finite costs within +-LARGEST_COST (costs_within_range). solve and
//     optimal_pairs expect such a matrix; the readers refuse other shapes,
//     and the programs refuse larger costs.
//   - solve runs the Munkres (Hungarian) method step by step: star the
//     zeros, cover, prime, and move by the least uncovered cost. The
//     alignment gives every row a distinct column; the reduced matrix has no
//     negative entry and a 0 on every aligned cell. Results are exactly the
//     talquin program's, byte for byte once written.
//   - optimal_pairs lists, for rows start_row..end_row (none when
//     end_row < start_row), every column the row receives in an assignment
//     of the same cost as alignment; alignment and reduced must be what
//     solve gave for original. The sets are exactly the vornish program's.
//   - Nothing here prints or ends the process: readers return a ReadStatus
//     (turn it into the programs' message with *_read_message), writers
//     return false when the file could not be put in place whole. A written
//     file appears complete or not at all.
#ifndef COOPT_COOPT_H
#define COOPT_COOPT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "matrix.h"
#include "stopped.h"

namespace coopt {

// The largest magnitude a cost may have. The solver subtracts row minima and
// adds and subtracts differences of costs many times over; with costs near
// the largest double (about 1.8e308) those sums overflow to infinity and the
// reduced costs turn into inf or NaN, which prove nothing. Costs up to 1e300
// leave a margin of more than a million times the widest difference, which
// no matrix that fits in memory can use up.
constexpr double LARGEST_COST = 1e300;
// True when every entry is finite and within +-LARGEST_COST.
bool costs_within_range(const Matrix<double>& matrix);

struct Solution {
  std::vector<int> alignment;  // the column of each row
  Matrix<double> reduced;      // the reduced costs, same shape as the costs
};

// How to solve: the Munkres steps (talquin), or shortest augmenting paths
// (talquin --fast: the same optimal cost and the same optimal pairs, much
// faster on real costs; among ties possibly another alignment, and reduced
// costs from that method's own duals, still no negative entry and 0 on
// every aligned cell).
// (The enumerators here are in capitals, as ReadStatus's always were; the
// lower-case spellings of Method and AssignmentStatus remain as deprecated
// aliases.)
enum class Method {
  MUNKRES,
  FAST,
  munkres [[deprecated("use Method::MUNKRES")]] = MUNKRES,
  fast [[deprecated("use Method::FAST")]] = FAST,
};

// progress, when given, receives talquin's "progress = " lines. stop, when
// given, may be raised by another thread: the solve then ends within one
// phase by throwing Stopped.
// threads: how many threads the Munkres steps may use for their bulk
// passes (0: every core the process may run on); the results never depend
// on it, and the fast method uses one.
Solution solve(const Matrix<double>& costs, std::ostream* progress = nullptr,
               const std::atomic<bool>* stop = nullptr, Method method = Method::MUNKRES,
               int threads = 0);

// progress, when given, receives vornish's "progress = " line per row; stop
// as for solve. within (>= 0, taken exactly as a cost is: 0.1 is one
// tenth): every column whose regret (below) is at most within, as vornish
// --within lists them; 0 gives the optimal pairs.
std::vector<std::set<int>> optimal_pairs(const Matrix<double>& original,
                                         const std::vector<int>& alignment,
                                         const Matrix<double>& reduced, int start_row,
                                         int end_row, std::ostream* progress = nullptr,
                                         const std::atomic<bool>* stop = nullptr,
                                         double within = 0.0);

// optimal_pairs row by row: f(row, columns) for each row of the range in
// order, columns ascending, as soon as the row is known; only the row at
// hand is held (the sets of a generous within may hold most columns).
using PairsVisitor = std::function<void(int row, const std::vector<int>& columns)>;
void visit_optimal_pairs(const Matrix<double>& original, const std::vector<int>& alignment,
                         const Matrix<double>& reduced, int start_row, int end_row,
                         const PairsVisitor& f, std::ostream* progress = nullptr,
                         const std::atomic<bool>* stop = nullptr, double within = 0.0);

// The regret of a pair (i, j): how much more than the least total cost the
// cheapest assignment that gives row i column j costs; 0 on every optimal
// pair. For rows start_row..end_row (none when end_row < start_row), row k
// of the result holds the regrets of row start_row + k over every column,
// each decided exactly in the costs' own values and rounded once to a
// double (vornish --regrets writes them exactly). The inputs are checked
// as optimal_pairs checks them, with its words.
//   coopt::Matrix<double> r = coopt::regrets(costs, s.alignment, s.reduced, 0, costs.m_rows - 1);
Matrix<double> regrets(const Matrix<double>& costs, const std::vector<int>& alignment,
                       const Matrix<double>& reduced, int start_row, int end_row,
                       const std::atomic<bool>* stop = nullptr);

// From the regrets of every row, for an exactly optimal alignment: the
// one given when it costs exactly the least, else the exact solve's own
// (talquin's rounding may leave the given one a hair above), returned as
// alignment. The least cost of an assignment other than that alignment
// (the least cost plus the least regret off it: the least cost itself
// where ties exist; +inf when no other assignment exists), and each
// aligned pair's tolerance, how much its cost may rise before the
// alignment stops being optimal (the least regret in its row off its
// column; +inf for a row with one column). Exact, each rounded once.
struct Alternatives {
  std::vector<int> alignment;  // the column of each row the tolerances belong to
  double least_cost = 0.0;
  double second_best_cost = 0.0;
  std::vector<double> tolerances;  // per row
};
Alternatives alternatives(const Matrix<double>& costs, const std::vector<int>& alignment,
                          const Matrix<double>& reduced, const std::atomic<bool>* stop = nullptr);

// regrets written into out, row-major: (end_row - start_row + 1) x
// costs.m_columns doubles, every one of them (nothing when end_row <
// start_row); the same values and checks as regrets.
void regrets_into(const Matrix<double>& costs, const std::vector<int>& alignment,
                  const Matrix<double>& reduced, int start_row, int end_row, double* out,
                  const std::atomic<bool>* stop = nullptr);

// The same three without a solution at hand: the costs (a cost matrix as
// solve takes, refused in its words) are solved exactly once, and that
// solve's own alignment and duals serve, so the pairs, regrets and
// tolerances are those of every optimal solution (the alignment returned
// by alternatives_consuming is the exact solve's, which among ties may be
// another than solve's). costs is used up while it is scaled, so that the
// costs are held once, and left empty. A row range that leaves the rows
// is refused before the solve, in regrets' words.
void visit_optimal_pairs_consuming(Matrix<double>& costs, int start_row, int end_row,
                                   const PairsVisitor& f, const std::atomic<bool>* stop = nullptr,
                                   double within = 0.0);
void regrets_into_consuming(Matrix<double>& costs, int start_row, int end_row, double* out,
                            const std::atomic<bool>* stop = nullptr);
Alternatives alternatives_consuming(Matrix<double>& costs, const std::atomic<bool>* stop = nullptr);

// A least-cost assignment as scipy.optimize.linear_sum_assignment gives it,
// without the reduced costs (so nothing of the matrix's size is built
// beyond one working copy):
//
//   const double c[] = {4, 1, 3,
//                       2, 0, 5};                   // 2 x 3, row-major
//   coopt::LinearAssignment a = coopt::linear_sum_assignment(c, 2, 3);
//   // a.status == OPTIMAL, a.rows == {0, 1}, a.columns == {1, 0}
//
//   - costs: rows x columns doubles, row-major, either shape (rows > columns
//     too: then every column gets a row). rows or columns 0: an empty
//     assignment. maximize: the greatest total instead.
//   - The worst value, +inf when minimising and -inf when maximising,
//     marks a pair that may not be made. The status is INVALID_ENTRY when a
//     cost is NaN or the other infinity, INFEASIBLE when every full
//     assignment needs a forbidden pair; rows and columns are then empty
//     (OUT_OF_RANGE is no longer returned).
//   - Otherwise rows ascend and every row of the smaller side is paired:
//     rows[k] with columns[k]. The total is least (greatest), decided
//     exactly for integer and decimal costs, in doubles for other reals as
//     Method::FAST solves them. Finite costs of any magnitude are taken:
//     beyond +-LARGEST_COST every cost is first scaled by one power of two,
//     which changes no assignment's rank.
//   - Among several optimal assignments the choice is fixed by the matrix
//     (the same on every call and thread count): with at most 16 rows or
//     columns, the rows (of the smaller side) join in ascending order, each
//     by a shortest augmenting path that ends on the first free column
//     among the nearest, as scipy's solver does (a constant matrix gives
//     the identity); larger matrices start from the solver's faster
//     reductions, which choose in their own way.
//   - stop as for solve (throws Stopped).
enum class AssignmentStatus {
  OPTIMAL,
  INFEASIBLE,
  INVALID_ENTRY,
  OUT_OF_RANGE,
  optimal [[deprecated("use AssignmentStatus::OPTIMAL")]] = OPTIMAL,
  infeasible [[deprecated("use AssignmentStatus::INFEASIBLE")]] = INFEASIBLE,
  invalid_entry [[deprecated("use AssignmentStatus::INVALID_ENTRY")]] = INVALID_ENTRY,
  out_of_range [[deprecated("use AssignmentStatus::OUT_OF_RANGE")]] = OUT_OF_RANGE,
};
struct LinearAssignment {
  AssignmentStatus status = AssignmentStatus::OPTIMAL;
  std::vector<int> rows;     // ascending
  std::vector<int> columns;  // columns[k]: the column of rows[k]
};
LinearAssignment linear_sum_assignment(const double* costs, int rows, int columns,
                                       bool maximize = false,
                                       const std::atomic<bool>* stop = nullptr);

// The same assignment written to the caller's memory (a small matrix's
// solve then allocates nothing): rows_out and columns_out have room for
// min(rows, columns) pairs each, filled as LinearAssignment's rows and
// columns when the status returned is OPTIMAL, untouched otherwise.
struct PairsOut {
  std::int64_t* rows = nullptr;
  std::int64_t* columns = nullptr;
};
AssignmentStatus linear_sum_assignment(const double* costs, int rows, int columns, bool maximize,
                                       PairsOut out, const std::atomic<bool>* stop = nullptr);

// Many matrices at once: element k of the result is exactly what
// linear_sum_assignment gives for matrices[k] (its status included), on up
// to threads threads (0: every core the process may run on). The results
// never depend on threads; a batch of little work runs on the calling
// thread alone. stop as for solve (throws Stopped, nothing returned).
//
//   std::vector<coopt::CostsView> frames = {{a, 2, 3}, {b, 40, 40}};
//   std::vector<coopt::LinearAssignment> found = coopt::linear_sum_assignment(frames);
struct CostsView {
  const double* costs = nullptr;  // rows x columns doubles, row-major
  int rows = 0;
  int columns = 0;
};
std::vector<LinearAssignment> linear_sum_assignment(std::span<const CostsView> matrices,
                                                    bool maximize = false, int threads = 0,
                                                    const std::atomic<bool>* stop = nullptr);

// The same, handed over as it is solved: ready(first, solved) is called on
// the calling thread, never twice at once, with consecutive runs of
// results in index order (solved[j] is matrix first + j's; the callee may
// move from it), while other threads go on solving the matrices after
// them. waiting() is called on the calling thread every 50 ms or so
// (a run of matrices, each of short work, apart at most). An exception of ready or waiting
// stops the other threads and is rethrown once they have ended.
using BatchReady = std::function<void(std::size_t first, std::span<LinearAssignment> solved)>;
void linear_sum_assignment(std::span<const CostsView> matrices, bool maximize, int threads,
                           const BatchReady& ready, const std::function<void()>& waiting,
                           const std::atomic<bool>* stop = nullptr);

// The same with each matrix's pairs written to the caller's memory, as the
// single call with PairsOut does (out[k] for matrices[k]), and only the
// statuses handed over: ready(first, statuses), statuses[j] matrix
// first + j's, its pairs in place once it is called.
using BatchStatusReady = std::function<void(std::size_t first, std::span<const AssignmentStatus> statuses)>;
void linear_sum_assignment(std::span<const CostsView> matrices, bool maximize, int threads,
                           std::span<const PairsOut> out, const BatchStatusReady& ready,
                           const std::function<void()>& waiting, const std::atomic<bool>* stop = nullptr);

// The k cheapest assignments of costs (a cost matrix as above), in
// ascending cost, each with its exact total: the costs are taken exactly
// as vornish takes them (a cost whose shortest round-trip decimal has at
// most 15 significant digits is that decimal, so 0.1 + 0.2 == 0.3), and
// totals are summed and compared without rounding. Fewer than k when fewer
// assignments exist; none for k == 0. Two assignments differ when some row
// gets another column. within, when given (>= 0, taken exactly as a cost
// is), keeps only those costing at most the least + within, ties at that
// limit included; k still caps the count. Assignments of equal cost come
// in an order fixed by the matrix (the same matrix gives the same list on
// every run), not sorted by alignment.
//   std::vector<coopt::RankedAssignment> best = coopt::best_assignments(costs, 10);
//   // best[0].alignment: a least-cost alignment; best[0].cost its total
// Throws std::invalid_argument for a matrix the contract above excludes
// or a negative or NaN within (every finite cost within range has exact
// integers, however the magnitudes mix); Stopped when stop is raised;
// std::bad_alloc when the memory the process has left (what the machine,
// its control group and its address-space limit allow) falls below what
// the search holds, before the system would end the process.
struct RankedAssignment {
  std::vector<int> alignment;  // the column of each row
  double cost = 0.0;           // the double nearest the exact total
  std::string exact_cost;      // the exact total in decimal, e.g. "12.5", "-3"
  std::string exact_gap;       // exact_cost less the least one's, in decimal
};
std::vector<RankedAssignment> best_assignments(const Matrix<double>& costs, std::size_t k,
                                               std::optional<double> within = std::nullopt,
                                               const std::atomic<bool>* stop = nullptr);

// Why a file was refused; the values are those of the programs' messages.
enum class ReadStatus {
  OK = -1,
  ERROR_READING = 0,           // "Error reading <path>"
  NOT_POSITIVE = 1,            // "<path> must have positive number of rows[ and columns]"
  MORE_ROWS_THAN_COLUMNS = 2,  // "<path> has more rows than columns"
};

// Paired cost matrix file: "rows columns", then rows x columns numbers in
// row order, any white space between them; written as the header line, then
// one line per row, each value in fixed notation with 11 decimals followed
// by one blank.
ReadStatus read_paired_cost_matrix(Matrix<double>& matrix, const std::string& path);
bool write_paired_cost_matrix(const std::string& path, const Matrix<double>& matrix);
// Alignment vector file: the count n, then n column indices; written one
// number per line with an empty line after the last.
ReadStatus read_alignment_vector(std::vector<int>& alignment, const std::string& path);
bool write_alignment_vector(const std::string& path, const std::vector<int>& alignment);
// Optimal pairs file: "start_row end_row", then one line per row of the
// range listing its columns in ascending order, each followed by a blank.
bool write_opt_pairs(const std::string& path, const std::vector<std::set<int>>& opt_pairs,
                     int start_row, int end_row);
// Reads what write_opt_pairs writes: the header line, then exactly one line
// per row of the range (none when end_row < start_row), each holding
// distinct non-negative columns in ascending order; only white space may
// follow the last row's line. Every refusal is ERROR_READING, and leaves the
// three outputs as they were.
ReadStatus read_opt_pairs(std::vector<std::set<int>>& opt_pairs, int& start_row, int& end_row,
                          const std::string& path);

// The programs' one-line messages for a status other than OK (for a pairs
// file, matrix_read_message's "Error reading <path>").
std::string matrix_read_message(ReadStatus status, const std::string& path);
std::string alignment_read_message(ReadStatus status, const std::string& path);

// The words of the checks above for callers that take matrices from
// elsewhere (the Python module), each "" when nothing is refused:
// costs_refusal, what solve and optimal_pairs refuse in a cost matrix
// (naming the first refused cell: "<name> holds a NaN (row 0, column 2)");
// values_refusal, what a matrix of other values may not hold (a reduced
// matrix, one to write): a shape the readers refuse, a NaN, an infinity
// ("<name> holds an infinite value (row i, column j)");
// rows_outside_message, the line for a row range (given as text, e.g.
// "2 and 5") that leaves the rows of costs of these dimensions.
std::string costs_refusal(const Matrix<double>& costs, const std::string& name);
std::string values_refusal(const Matrix<double>& matrix, const std::string& name);
std::string rows_outside_message(int rows, int columns, const std::string& range);

}  // namespace coopt

#endif
