// A least-cost assignment of a cost matrix in exact arithmetic, and what
// follows from it: every optimal pair of a row range, how far another
// alignment is from the least cost, and reduced costs that prove it.
//
//   auto exact = coopt::ExactAssignment::scale(costs);   // nullopt: no integer scale
//   if (exact) {
//     exact->solve();
//     auto pairs = exact->pairs(0, costs.m_rows - 1, progress_stream);
//   }
//
// The costs are the numbers of the file: a cost whose shortest round-trip
// decimal has at most 15 significant digits is that decimal (0.1 + 0.3 ==
// 0.3 + 0.1 == 0.4), any other its double's exact value (exact_costs.h).
// Every finite cost has such a scale: the integers are 64 or 128 bits wide,
// or wider where the magnitudes mix (wide_integer.h). They are solved by
// shortest augmenting paths with their duals (shortest_path_solver.h), and
// the pairs read off the zero graph of the exact reduced costs
// (exact_pairs.h): no summation order and no rounding can change a set.
#ifndef COOPT_EXACT_ASSIGNMENT_H
#define COOPT_EXACT_ASSIGNMENT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "exact_costs.h"
#include "matrix.h"
#include "shortest_path_solver.h"

namespace coopt {

class ExactAssignment {
 public:
  // The costs as exact integers; nullopt when they need wider integers than
  // widest (never with the default, for finite costs). costs must be
  // finite. binary_cells: the cells a file reader marked (decimal_rule.h).
  static std::optional<ExactAssignment> scale(const Matrix<double>& costs,
                                              Width widest = Width::int3072,
                                              const BinaryCells& binary_cells = {});

  // scale() for a caller done with the doubles: costs is used up while the
  // scaled matrix is written, so that the costs are held once, and left
  // empty (scale_consuming in exact_costs.h). Costs wider than 64 bits are
  // first solved in doubles, while the doubles are still there, as
  // solve_from_doubles does; solve_scaled() then ends the exact solve.
  // Throws Stopped when stop is raised.
  static ExactAssignment scale_consuming(Matrix<double>& costs, const BinaryCells& binary_cells = {},
                                         const std::atomic<bool>* stop = nullptr);
  // Which optimum solve_scaled finds: the exact solver's own (alternatives
  // hand on its alignment), or any, for a caller that needs only what every
  // optimum shares (the regrets, the optimal pairs): integers within the
  // 32-bit solver's range are then solved there, several times faster,
  // the alignment among ties its own.
  enum class Optimum { the_solvers, any };
  // After scale_consuming: solve_from_doubles, from the solve in doubles
  // made then (or solve() for 64-bit costs).
  void solve_scaled(const std::atomic<bool>* stop = nullptr, Optimum optimum = Optimum::the_solvers);
  // After scale_consuming, in place of solve_scaled: takes alignment as
  // the solution with duals u (per row) and v (per column) given in the
  // costs' units (talquin's, read off its reduced matrix), when the costs
  // are integers at scale 1, u and v whole numbers, and, moved by one
  // common amount so that the largest v is 0, they certify alignment
  // exactly (exact_pairs.h) within four times the largest |cost|, inside
  // the bounds of the solver's own duals. false, and nothing changed,
  // otherwise: then solve_scaled. A certified alignment is optimal, and
  // every set and regret follows from any optimal certificate alike.
  bool adopt_certificate(const std::vector<int>& alignment, const std::vector<double>& u,
                         const std::vector<double>& v);
  // The costs as doubles again, each the double it was scaled from (the
  // one nearest its exact value); a cell of the widest kinds takes a
  // microsecond.
  Matrix<double> costs_as_doubles() const;

  // Solves; throws Stopped when stop is raised. progress, when set, is told
  // the number of rows assigned so far, after the first assignments and
  // after each augmenting path.
  void solve(const std::atomic<bool>* stop = nullptr,
             const std::function<void(int assigned_rows)>& progress = {});
  // The same, for costs (the matrix this was scaled from) whose integers
  // are wider than 64 bits: solved first in doubles, whose prices, rounded
  // to the scale, start the exact solve, which then only repairs the rows
  // they leave off their least entry. Exact all the same; among ties the
  // alignment may differ from solve()'s.
  void solve_from_doubles(const Matrix<double>& costs, const std::atomic<bool>* stop = nullptr);

  // After solve: the column of each row; whether the given alignment (one
  // distinct column per row) costs exactly the least; and how much more
  // than the least it costs, in the costs' own units (0 for every optimal
  // alignment; an estimate in long double beyond that).
  const std::vector<int>& alignment() const;
  bool is_optimal(const std::vector<int>& alignment) const;
  long double excess_cost(const std::vector<int>& alignment) const;

  // After solve: every column each row of start_row..end_row receives in
  // some least-cost assignment, writing a "progress = " line per row.
  std::vector<std::set<int>> pairs(int start_row, int end_row, std::ostream& progress) const;

  // After solve: the regrets (regrets.h) of rows start_row..end_row, in
  // the costs' units: f(row, column, value, text) for every column of each
  // row whose regret is at most limit (every column with no limit), and
  // the column keep gives the row whatever its regret (when keep is set),
  // rows in order, columns ascending; value is the double nearest the
  // regret, text its exact decimal when want_text (else empty). progress,
  // when set, is told the rows done after each row. Throws
  // std::invalid_argument when the range leaves the rows.
  using RegretVisitor = std::function<void(int row, int column, double value, const std::string& text)>;
  void visit_regrets(int start_row, int end_row, const std::optional<ExactLimit>& limit,
                     bool want_text, const RegretVisitor& f,
                     const std::function<void(int rows_done)>& progress = {},
                     const std::vector<int>* keep = nullptr) const;

  // After solve: the regrets of rows start_row..end_row, every column, as
  // the doubles visit_regrets gives, written into out row-major ((end_row
  // - start_row + 1) x columns; row start_row + k from out + k x columns).
  // Each row is written by the thread that found it, straight into its own
  // cells: no value passes through a visitor. progress as visit_regrets'.
  void regrets_into(int start_row, int end_row, double* out,
                    const std::function<void(int rows_done)>& progress = {}) const;

  // After solve: the pairs of rows start_row..end_row, the one rule of
  // vornish and the library, handed on a row at a time as each is known:
  // f(row, columns, texts), rows in order, columns ascending. Each row's
  // columns are every column whose regret is at most within (with a
  // limit, or when want_texts: then within 0 without one), else every
  // optimal column (the zero graph, exact_pairs.h); either way with the
  // column given gives the row (an alignment a hair above the least cost
  // keeps its own, solution_check.h). texts, when want_texts, holds the
  // exact text of each listed column's regret (rounded_decimal_text), else
  // nothing. Only the row at hand is held. A "progress = " line per row,
  // after its f; stop, when raised, throws Stopped between rows of the
  // limited listing.
  using PairsRowVisitor =
      std::function<void(int row, const std::vector<int>& columns, const std::vector<std::string>& texts)>;
  void visit_pairs_of_rows(int start_row, int end_row, const std::vector<int>& given,
                           const std::optional<ExactLimit>& within, bool want_texts,
                           std::ostream& progress, const PairsRowVisitor& f,
                           const std::atomic<bool>* stop = nullptr) const;

  // After solve, for an alignment given (one distinct column per row): the
  // exactly optimal alignment the tolerances belong to (the one given when
  // it costs exactly the least, else the solve's own), the least cost, the
  // least cost of an assignment other than that alignment (+inf when there
  // is none) and each row's tolerance, the least regret in its row off its
  // aligned column (+inf for a single column), each exact and rounded
  // once. Throws Stopped when stop is raised.
  struct Alternatives {
    std::vector<int> alignment;
    double least_cost = 0.0;
    double second_best_cost = 0.0;
    std::vector<double> tolerances;
  };
  Alternatives alternatives(const std::vector<int>& alignment, const std::atomic<bool>* stop = nullptr) const;

  // After solve: the reduced costs c - u - v of its duals, in the costs'
  // units, rounded to doubles into reduced (resized to the costs' shape):
  // no negative entry and 0 on every aligned cell, exactly.
  void reduced_costs_into(Matrix<double>& reduced) const;

  // The scaled costs, and after solve the solution in their width: for
  // the engine's other users (visit the costs, then take solution<T>()).
  const ScaledCosts& costs() const { return costs_; }
  template <class T>
  const AssignmentSolution<T>& solution() const {
    return std::get<AssignmentSolution<T>>(solution_);
  }

 private:
  explicit ExactAssignment(ScaledCosts costs) : costs_(std::move(costs)) {}
  // The exact solve from a solve of the same costs in doubles.
  void solve_from(const AssignmentSolution<double>& approximate, const std::atomic<bool>* stop);
  // The exact solve in 32-bit integers, when the costs are 64-bit ones
  // within LARGEST_INT32_COST; false, nothing done, otherwise.
  bool solve_in_int32(const std::atomic<bool>* stop);
  // scaled in the costs' units, give or take a rounding; tenths is
  // 10^-decimal_exponent.
  template <class T>
  long double to_units(T scaled, long double tenths) const;

  ScaledCosts costs_;
  std::variant<AssignmentSolution<std::int64_t>, AssignmentSolution<__int128>,
               AssignmentSolution<Int256>, AssignmentSolution<Int1024>,
               AssignmentSolution<Int3072>>
      solution_;
  // scale_consuming's solve in doubles, for costs wider than 64 bits.
  std::optional<AssignmentSolution<double>> start_;
};

}  // namespace coopt

#endif
