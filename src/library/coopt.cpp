// The public face's solver half: the cost range, solve and optimal_pairs.
#include "coopt.h"

#include <cmath>
#include <optional>
#include <ostream>
#include <streambuf>

#include "exact_assignment.h"
#include "fast_solve.h"
#include "munkres.h"

namespace coopt {
namespace {

// A stream that drops what it is given, for enumerations without progress.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
};

}  // namespace

bool costs_within_range(const Matrix<double>& matrix) {
  for (int i = 0; i < matrix.m_rows; i++) {
    const double* row = matrix.m_matrix[i];
    for (int j = 0; j < matrix.m_columns; j++)
      if (!(std::fabs(row[j]) <= LARGEST_COST)) return false;
  }
  return true;
}

Solution solve(const Matrix<double>& costs, std::ostream* progress,
               const std::atomic<bool>* stop, Method method) {
  Solution solution;
  solution.reduced = costs;
  if (method == Method::fast) {
    fast_solve(solution.alignment, solution.reduced, progress, stop);
    return solution;
  }
  Munkres munkres(progress);
  munkres.set_stop_flag(stop);
  munkres.solve(solution.alignment, solution.reduced);
  return solution;
}

std::vector<std::set<int>> optimal_pairs(const Matrix<double>& original,
                                         const std::vector<int>& alignment,
                                         const Matrix<double>& reduced, int start_row,
                                         int end_row, std::ostream* progress,
                                         const std::atomic<bool>* stop) {
  NullBuffer null_buffer;
  std::ostream silent(&null_buffer);
  std::ostream& lines = progress != nullptr ? *progress : silent;
  // As the vornish program does: exactly whenever the costs scale to
  // integers, else by repairs from the reduced matrix.
  if (std::optional<ExactAssignment> exact = ExactAssignment::scale(original)) {
    exact->solve(stop);
    return exact->pairs(start_row, end_row, lines);
  }
  std::vector<std::set<int>> pairs;
  Munkres munkres;
  munkres.set_stop_flag(stop);
  munkres.vornish(pairs, alignment, reduced, original, start_row, end_row, lines);
  return pairs;
}

}  // namespace coopt
