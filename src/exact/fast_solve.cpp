#include "fast_solve.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "exact_assignment.h"
#include "progress_line.h"
#include "shortest_path_solver.h"
#include "stopped.h"

namespace coopt {
namespace {

// The steps' progress lines, counted on assigned rows.
std::function<void(int)> progress_lines(std::ostream* out, int rows) {
  if (out == nullptr) return {};
  return [out, rows, first = -1](int assigned) mutable {
    if (first < 0) first = assigned;
    if (first < rows) write_progress_line(*out, assigned - first, rows - first);
  };
}

void solve_in_doubles(std::vector<int>& alignment, Matrix<double>& matrix,
                      const SolveControl& control) {
  const int rows = matrix.m_rows;
  const int columns = matrix.m_columns;
  const AssignmentSolution<double> solution =
      solve_assignment<double>(matrix.m_matrix, rows, columns, control);
  if (solution.status == SolveStatus::stopped) throw Stopped();
  alignment = solution.column_of_row;
  for (int i = 0; i < rows; i++) {
    double* row = matrix.m_matrix[i];
    for (int j = 0; j < columns; j++) {
      const double reduced = (row[j] - solution.u[i]) - solution.v[j];
      // Rounding may leave a tiny negative where the exact value is 0.
      row[j] = reduced > 0.0 ? reduced : 0.0;
    }
    row[alignment[i]] = 0.0;
  }
}

// Integers whose every value formed by the solver stays an integer below
// 2^53 (the solver forms nothing beyond 16 times the largest cost): doubles
// then compute them exactly, on the matrix's own rows, with no copy.
bool integers_exact_in_doubles(const Matrix<double>& matrix) {
  constexpr double LIMIT = 9007199254740992.0 / 32.0;  // 2^53 / 32
  for (int i = 0; i < matrix.m_rows; i++) {
    const double* row = matrix.m_matrix[i];
    for (int j = 0; j < matrix.m_columns; j++) {
      if (!(std::fabs(row[j]) <= LIMIT) || row[j] != std::trunc(row[j])) return false;
    }
  }
  return true;
}

}  // namespace

void fast_solve(std::vector<int>& alignment, Matrix<double>& matrix, std::ostream* progress,
                const std::atomic<bool>* stop) {
  SolveControl control;
  control.stop = stop;
  control.progress = progress_lines(progress, matrix.m_rows);
  if (integers_exact_in_doubles(matrix)) {
    solve_in_doubles(alignment, matrix, control);
    return;
  }
  // Decimals scale to 64-bit integers. 128-bit integers are slower than
  // doubles, and their copy would not fit the memory budget: those costs go
  // the double way.
  std::optional<ExactAssignment> exact = ExactAssignment::scale(matrix, Width::int64);
  if (exact) {
    exact->solve(stop, progress_lines(progress, matrix.m_rows));
    alignment = exact->alignment();
    exact->reduced_costs_into(matrix);
    return;
  }
  solve_in_doubles(alignment, matrix, control);
}

}  // namespace coopt
