// talquin --fast: one least-cost assignment by shortest augmenting paths,
// with the reduced costs of that method's own duals, instead of the Munkres
// steps' reduced matrix.
//
//   std::vector<int> alignment;
//   coopt::fast_solve(alignment, matrix, &std::cout);   // matrix: now reduced costs
//
// What it gives, against Munkres::solve on the same matrix:
//   - the alignment is a least-cost one (among ties it may be another);
//   - the reduced matrix holds c - u - v for duals u, v of the method: no
//     negative entry, exactly 0 on every aligned cell, 0 dual on the columns
//     no row holds; it certifies the alignment as the steps' matrix does,
//     but its digits are not the steps'.
// The arithmetic is plan_route's (route_plan.h, Holding::in_place):
// integers and decimals whose N = cost * 10^k lie within 2^25 are solved
// exactly in 32-bit integers; larger integers exactly in doubles, on the
// matrix's own rows; decimals that scale to 64-bit integers (exact_costs.h)
// exactly too; other costs in doubles, where the certificate holds to
// within rounding (negative roundings are set to 0).
// Progress lines have the steps' form, "progress = <percent>%", counted on
// the rows assigned so far from the count after the first assignments.
#ifndef COOPT_FAST_SOLVE_H
#define COOPT_FAST_SOLVE_H

#include <atomic>
#include <iosfwd>
#include <vector>

#include "matrix.h"

namespace coopt {

// matrix: rows >= 1, columns >= rows, finite costs. Throws Stopped when
// stop is raised (matrix then holds unspecified values).
void fast_solve(std::vector<int>& alignment, Matrix<double>& matrix,
                std::ostream* progress = nullptr, const std::atomic<bool>* stop = nullptr);

}  // namespace coopt

#endif
