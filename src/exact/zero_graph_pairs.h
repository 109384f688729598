// Every optimal pair of a row range at once, for integer costs, from the
// strongly connected components of the zero graph of the reduced matrix.
#ifndef COOPT_ZERO_GRAPH_PAIRS_H
#define COOPT_ZERO_GRAPH_PAIRS_H

#include <iosfwd>
#include <set>
#include <vector>

#include "matrix.h"

namespace coopt {

// When original holds integers whose row-order sums are exact and modified
// certifies alignment exactly (original - modified = u_i + v_j in every
// cell), appends to opt_pairs one set per row of start_row..end_row, the
// same sets the repair-by-repair enumeration finds, writes one "progress = "
// line per row and returns true. Otherwise appends and writes nothing and
// returns false. Needs no working copy of either matrix.
bool zero_graph_pairs(std::vector<std::set<int>>& opt_pairs, const std::vector<int>& alignment,
                      const Matrix<double>& modified, const Matrix<double>& original,
                      int start_row, int end_row, std::ostream& progress);

}  // namespace coopt

#endif
