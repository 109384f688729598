// The checks that inputs must pass before the solver sees them, beyond what
// each file's format ensures. Each returns the one-line message to print,
// or an empty string when the input passes; nothing here prints.
#ifndef COOPT_INPUT_CHECKS_H
#define COOPT_INPUT_CHECKS_H

#include <string>
#include <vector>

#include "coopt.h"

namespace coopt {

// A cost beyond +-LARGEST_COST (costs_within_range in coopt.h).
std::string cost_range_message(const std::string& path);

// The files vornish reads, for its messages.
struct EnumerationFiles {
  std::string alignment;
  std::string modified;
  std::string original;
};

// Whether the two matrices have the same dimensions.
std::string matrices_misfit(const Matrix<double>& original, const Matrix<double>& modified,
                            const EnumerationFiles& files);

// Whether the alignment, read after both matrices, fits them for an
// enumeration of rows start_row..end_row: one entry per row, distinct
// columns within the matrix, a modified matrix without negative entries and
// with a 0 on every aligned cell, original - modified equal to a value per
// row plus a value per column within the rounding of the file and of the
// solve, and rows within the int range making a range that is empty or
// inside the rows. The checks run in that order; the first failure is
// returned. Once the matrices have been compared, tolerance holds
// reduced_cost_tolerance of the two (rows and the largest |value| of
// either), so that nobody reads them again for it.
std::string enumeration_inputs_misfit(const Matrix<double>& original,
                                      const Matrix<double>& modified,
                                      const std::vector<int>& alignment, long long start_row,
                                      long long end_row, const EnumerationFiles& files,
                                      double& tolerance);

// How far, within the rounding of its 11 decimals and of the solve that
// made it, a cell of a modified matrix may lie from the exact reduced cost:
// 5e-12 each way for the decimals, and 2^-53 of the largest value for each
// of the few roundings per adjustment, with fewer than rows adjustments per
// phase over at most rows phases. largest: the largest |value| of the
// original and the modified matrix.
double reduced_cost_tolerance(int rows, double largest);

// An alignment costing more than the least, beyond what that rounding
// explains on its 2 * rows cells.
std::string not_optimal_message(const EnumerationFiles& files);

}  // namespace coopt

#endif
