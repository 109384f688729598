// The tests' one way into the solver's private state: Munkres names this
// struct its friend. It loads a matrix, runs single steps or the integer
// solve, and reads the working costs, marks and covers between them. Kept
// to what the tests read and drive; nothing here changes how a step works.
#ifndef COOPT_TESTS_MUNKRES_TEST_ACCESS_H
#define COOPT_TESTS_MUNKRES_TEST_ACCESS_H

#include <iostream>
#include <string>
#include <vector>

#include "integer_solve.h"
#include "munkres.h"

namespace coopt {

struct MunkresTestAccess {
  using Next = Munkres::Next;
  using IntegerOutcome = IntegerSolve::Outcome;

  // The state solve starts from: the costs as the working matrix, no mark,
  // no cover.
  static void load(Munkres& m, const Matrix<double>& costs) {
    m.cost_ = costs;
    m.start(costs.m_rows, costs.m_columns);
  }
  static Next step12(Munkres& m) { return m.step12(); }
  static Next step3(Munkres& m) { return m.step3(); }
  static Next step4(Munkres& m) { return m.step4(); }
  static Next step5(Munkres& m) { return m.step5(); }
  static Next run_steps(Munkres& m, Next next) { return m.run_steps(next); }
  static IntegerOutcome solve_integer(Munkres& m) { return IntegerSolve(m).run(); }
  // The integer path's offers to every row read a copy by column: 16-bit
  // floors at first, an exact copy once the floors make too many rows read
  // the cost. Here they can start on the exact copy, as floats (costs
  // below 2^24) or as doubles.
  enum class OfferCopy { as_shipped, floats, doubles };
  static IntegerOutcome solve_integer(Munkres& m, OfferCopy copy) {
    IntegerSolve solve(m);
    if (copy != OfferCopy::as_shipped) solve.floor_offers_ = false;
    if (copy == OfferCopy::doubles) solve.narrow_ = false;
    return solve.run();
  }
  // Adjustments deferred from here on, as solve does after step 1 and 2.
  static void begin_deferred(Munkres& m) { m.deferred_.begin(); }
  // Every phase's replay split over the threads, however small the matrix.
  static void split_every_phase(Munkres& m) { m.deferred_.thread_work_ = 0.0; }
  // The offers through a column's least bases on small matrices too, with
  // few of them, so that both ways of offering run.
  static void keep_few_least_bases(Munkres& m) {
    m.deferred_.least_bases_wanted_ = 12;
    m.deferred_.least_bases_from_rows_ = 24;
  }

  static const Matrix<double>& cost(const Munkres& m) { return m.cost_; }
  static const std::vector<int>& star_in_row(const Munkres& m) { return m.star_in_row_; }
  static const std::vector<int>& prime_in_row(const Munkres& m) { return m.prime_in_row_; }
  static const std::vector<char>& row_covered(const Munkres& m) { return m.row_covered_; }
  static const std::vector<char>& col_covered(const Munkres& m) { return m.col_covered_; }
  // Step 4's view of row i: first zero, least column, least value (when
  // there is a least column) and the bound above it, in that order.
  static std::vector<double> view(const Munkres& m, int i) {
    const bool least = m.least_column_[i] >= 0;
    return {double(m.first_zero_[i]), double(m.least_column_[i]), least ? m.least_[i] : 0.0,
            m.above_least_[i]};
  }
};

// A diagnostic of the tests: writes "zero-count at <label> = <n>" on
// standard output, n being the number of cells of reduced equal to 0 (the
// matrix solve handed back, or MunkresTestAccess::cost after vornish).
inline void countzeros(const Matrix<double>& reduced, const std::string& label) {
  int count = 0;
  for (int i = 0; i < reduced.m_rows; i++) {
    for (int j = 0; j < reduced.m_columns; j++) count += reduced.m_matrix[i][j] == 0.0;
  }
  std::cout << "zero-count at " << label << " = " << count << std::endl;
}

}  // namespace coopt

#endif
