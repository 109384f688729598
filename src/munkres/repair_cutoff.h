// How far the adjustments of one enumeration re-solve may go before its
// repair can no longer have the optimal cost, in the doubles' own arithmetic.
#ifndef COOPT_REPAIR_CUTOFF_H
#define COOPT_REPAIR_CUTOFF_H

#include <vector>

#include "matrix.h"

namespace coopt {

// start: the matrix every re-solve starts from (the modified matrix, or its
// square embedding), with one star per row at stars[i]; original: the
// original costs of its first real_rows rows (the rest cost 0). Returns the
// sum of adjustments beyond which a re-solve may stop, since no repair it
// could still reach sums, in row order, to the alignment's cost; or a
// negative value when no safe bound exists (then re-solves run to the end).
double repair_cutoff(const Matrix<double>& start, const Matrix<double>& original,
                     const std::vector<int>& stars, int real_rows);

}  // namespace coopt

#endif
