// The tests' one way into the solver's private state: Munkres names this
// struct its friend. It loads a matrix, runs single steps or the integer
// solve, and reads the working costs, marks and covers between them. Kept
// to what the tests read and drive; nothing here changes how a step works.
#ifndef COOPT_TESTS_MUNKRES_TEST_ACCESS_H
#define COOPT_TESTS_MUNKRES_TEST_ACCESS_H

#include <vector>

#include "munkres.h"

namespace coopt {

struct MunkresTestAccess {
  using Next = Munkres::Next;
  using IntegerSolve = Munkres::IntegerSolve;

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
  static IntegerSolve solve_integer(Munkres& m) { return m.solve_integer(); }
  // Every phase's replay split over the threads, however small the matrix.
  static void split_every_phase(Munkres& m) { m.thread_work_ = 0.0; }

  static const Matrix<double>& cost(const Munkres& m) { return m.cost_; }
  static const std::vector<int>& star_in_row(const Munkres& m) { return m.star_in_row_; }
  static const std::vector<int>& prime_in_row(const Munkres& m) { return m.prime_in_row_; }
  static const std::vector<char>& row_covered(const Munkres& m) { return m.row_covered_; }
  static const std::vector<char>& col_covered(const Munkres& m) { return m.col_covered_; }
};

}  // namespace coopt

#endif
