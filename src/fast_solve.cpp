#include "fast_solve.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "exact_assignment.h"
#include "shortest_path_solver.h"
#include "stopped.h"

namespace coopt {
namespace {

// The steps' progress lines, counted on assigned rows.
std::function<void(int)> progress_lines(std::ostream* out, int rows) {
  if (out == nullptr) return {};
  return [out, rows, first = -1](int assigned) mutable {
    if (first < 0) first = assigned;
    if (first >= rows) return;
    const double percent = static_cast<double>(assigned - first) * 100.0 /
                           static_cast<double>(rows - first);
    *out << "progress = " << percent << "%" << std::endl;
  };
}

void solve_in_doubles(std::vector<int>& alignment, Matrix<double>& matrix,
                      const SolveControl& control) {
  const int rows = matrix.m_rows;
  const int columns = matrix.m_columns;
  std::vector<double> costs(static_cast<std::size_t>(rows) * columns);
  for (int i = 0; i < rows; i++) {
    std::copy(matrix.m_matrix[i], matrix.m_matrix[i] + columns,
              costs.begin() + static_cast<std::ptrdiff_t>(i) * columns);
  }
  const AssignmentSolution<double> solution = solve_assignment(costs.data(), rows, columns, control);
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

}  // namespace

void fast_solve(std::vector<int>& alignment, Matrix<double>& matrix, std::ostream* progress,
                const std::atomic<bool>* stop) {
  // 128-bit integers are slower than doubles, and their copy would not fit
  // the memory budget: those costs go the double way.
  std::optional<ExactAssignment> exact = ExactAssignment::scale(matrix, Width::int64);
  if (exact) {
    exact->solve(stop, progress_lines(progress, matrix.m_rows));
    alignment = exact->alignment();
    exact->reduced_costs_into(matrix);
    return;
  }
  SolveControl control;
  control.stop = stop;
  control.progress = progress_lines(progress, matrix.m_rows);
  solve_in_doubles(alignment, matrix, control);
}

}  // namespace coopt
