// The scipy drop-in's choice among assignments of equal cost (coopt.h:
// linear_sum_assignment), made by how its solves start.
//
// Up to PLAIN_SIDE rows (the solver's orientation: the smaller side) the
// rows join in ascending order, each by a shortest augmenting path from
// prices 0 that ends on the first free column among the nearest: scipy's
// own rule, under which a constant matrix gives the identity. Larger
// matrices keep the solver's faster starts (column reduction, each row's
// first least column: 0.6 of the plain time at 50 x 50 reals, half at
// 1000 x 1000), which choose among ties in their own fixed way. Either way
// the choice is a function of the matrix alone.
#ifndef COOPT_TIE_RULE_H
#define COOPT_TIE_RULE_H

#include "shortest_path_solver.h"

namespace coopt {

constexpr int PLAIN_SIDE = 16;

inline void choose_among_ties(SolveControl& control, int n) {
  if (n > PLAIN_SIDE) return;
  control.initial_phases = false;
  control.least_columns = nullptr;
}

}  // namespace coopt

#endif
