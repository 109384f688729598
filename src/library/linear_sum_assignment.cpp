// coopt::linear_sum_assignment: a least-cost (or greatest) assignment of a
// matrix of either shape, +inf marking pairs that may not be made.
//
// The matrix is copied once into the solver's orientation (rows <= columns,
// transposed when taller than wide, negated to maximise), and every cell is
// classified on the way: NaN and -inf are refused, +inf is forbidden.
//
// Forbidden cells are priced at a big M, so the shortest path solver runs
// unchanged. With n rows and finite costs within [least, greatest],
//   M = n (greatest - least) + greatest + 1
// makes any assignment through k >= 1 forbidden cells cost at least
// M + (n - 1) least = n greatest + (greatest - least) + 1, more than every
// assignment that avoids them (at most n greatest). So an optimum uses a
// forbidden cell only when no assignment avoids them all: that is how an
// infeasible matrix is told. M is formed in the arithmetic of the solve:
// exactly for integers (held in doubles, or scaled to 64-bit integers,
// decimals included: exact_costs.h), with a margin of 2 for other reals,
// which are solved in doubles as talquin --fast solves them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "coopt.h"
#include "exact_costs.h"
#include "shortest_path_solver.h"
#include "stopped.h"

namespace coopt {
namespace {

// Integers held in doubles stay exact through the solve while every cost,
// M included, is within 2^53 / 32: the solver forms nothing beyond 16 times
// the largest cost (shortest_path_solver.h).
constexpr double EXACT_IN_DOUBLES = 9007199254740992.0 / 32.0;

// The matrix in the solver's orientation, with what was learnt copying it.
struct OrientedCosts {
  AssignmentStatus status = AssignmentStatus::optimal;
  bool transposed = false;
  Matrix<double> costs;           // n x m, n <= m; forbidden cells hold `least`
  std::vector<bool> forbidden;    // n * m flags, row-major; empty when none is
  bool any_finite = false;
  double least = 0.0;             // over the finite costs
  double greatest = 0.0;
  bool integers = true;           // every finite cost an integer within EXACT_IN_DOUBLES
};

// Classifies one cost (already of the sign to minimise) into out.
class CellSorter {
 public:
  explicit CellSorter(OrientedCosts& out) : out_(out) {}

  // Returns the value to store.
  double take(double x, std::size_t cell, std::size_t cells) {
    if (x - x == 0.0) {  // finite
      if (!out_.any_finite) {
        out_.any_finite = true;
        out_.least = out_.greatest = x;
      }
      out_.least = std::min(out_.least, x);
      out_.greatest = std::max(out_.greatest, x);
      if (out_.integers && !(std::fabs(x) <= EXACT_IN_DOUBLES && x == std::trunc(x))) {
        out_.integers = false;
      }
      return x;
    }
    if (x == HUGE_VAL) {
      if (out_.forbidden.empty()) out_.forbidden.assign(cells, false);
      out_.forbidden[cell] = true;
      return 0.0;  // priced once the finite range is known
    }
    out_.status = AssignmentStatus::invalid_entry;  // NaN or -inf
    return 0.0;
  }

 private:
  OrientedCosts& out_;
};

OrientedCosts orient(const double* costs, int rows, int columns, bool maximize) {
  OrientedCosts out;
  out.transposed = rows > columns;
  const int n = std::min(rows, columns);
  const int m = std::max(rows, columns);
  out.costs.resize(n, m);
  const double sign = maximize ? -1.0 : 1.0;
  const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(m);
  CellSorter sorter(out);
  if (!out.transposed) {
    for (int i = 0; i < n; i++) {
      const double* from = costs + static_cast<std::size_t>(i) * columns;
      double* to = out.costs.m_matrix[i];
      const std::size_t first = static_cast<std::size_t>(i) * m;
      for (int j = 0; j < m; j++) to[j] = sorter.take(sign * from[j], first + j, cells);
    }
  } else {
    // Tiles of 32 x 32 keep both the read and the written lines in cache.
    constexpr int TILE = 32;
    for (int i0 = 0; i0 < rows; i0 += TILE) {
      for (int j0 = 0; j0 < columns; j0 += TILE) {
        for (int i = i0; i < std::min(i0 + TILE, rows); i++) {
          const double* from = costs + static_cast<std::size_t>(i) * columns;
          for (int j = j0; j < std::min(j0 + TILE, columns); j++) {
            out.costs.m_matrix[j][i] =
                sorter.take(sign * from[j], static_cast<std::size_t>(j) * m + i, cells);
          }
        }
      }
    }
  }
  if (out.status != AssignmentStatus::optimal) return out;
  for (int i = 0; i < n && !out.forbidden.empty(); i++) {
    for (int j = 0; j < m; j++) {
      if (out.forbidden[static_cast<std::size_t>(i) * m + j]) out.costs.m_matrix[i][j] = out.least;
    }
  }
  return out;
}

// Sets every forbidden cell of a row-major n x m array to big.
template <class T, class Row>
void price_forbidden(const OrientedCosts& oriented, T big, Row row) {
  if (oriented.forbidden.empty()) return;
  const int n = oriented.costs.m_rows;
  const int m = oriented.costs.m_columns;
  for (int i = 0; i < n; i++) {
    T* values = row(i);
    for (int j = 0; j < m; j++) {
      if (oriented.forbidden[static_cast<std::size_t>(i) * m + j]) values[j] = big;
    }
  }
}

template <class T>
std::vector<int> solved(AssignmentSolution<T> solution) {
  if (solution.status == SolveStatus::stopped) throw Stopped();
  return std::move(solution.column_of_row);
}

SolveControl control_for(const std::atomic<bool>* stop) {
  SolveControl control;
  control.stop = stop;
  return control;
}

// Integers within EXACT_IN_DOUBLES, M included: solved in the copy itself.
std::optional<std::vector<int>> solve_integers_in_doubles(OrientedCosts& oriented,
                                                          const std::atomic<bool>* stop) {
  if (!oriented.integers) return std::nullopt;
  const double n = oriented.costs.m_rows;
  const double big = n * (oriented.greatest - oriented.least) + oriented.greatest + 1.0;
  if (!oriented.forbidden.empty() && !(big <= EXACT_IN_DOUBLES)) return std::nullopt;
  price_forbidden(oriented, big, [&](int i) { return oriented.costs.m_matrix[i]; });
  return solved(solve_assignment<double>(oriented.costs.m_matrix, oriented.costs.m_rows,
                                         oriented.costs.m_columns, control_for(stop)));
}

// Integers and decimals scaled to 64-bit integers, with room for M within
// the solver's bound (exact_costs.h: X * 2 max(n + 1, 32) <= 2^62).
std::optional<std::vector<int>> solve_scaled(const OrientedCosts& oriented,
                                             const std::atomic<bool>* stop) {
  std::optional<ScaledCosts> scaled = scale_to_integers(oriented.costs, Width::int64);
  if (!scaled) return std::nullopt;
  const int n = oriented.costs.m_rows;
  const int m = oriented.costs.m_columns;
  if (!oriented.forbidden.empty()) {
    const auto extremes = std::minmax_element(scaled->values64.begin(), scaled->values64.end());
    const __int128 least = *extremes.first;
    const __int128 greatest = *extremes.second;
    const __int128 big = n * (greatest - least) + greatest + 1;
    const __int128 factor = 2 * std::max(n + 1, 32);
    const __int128 widest = std::max({big, -least, greatest});
    if (widest * factor > (static_cast<__int128>(1) << 62)) return std::nullopt;
    price_forbidden(oriented, static_cast<std::int64_t>(big), [&](int i) {
      return scaled->values64.data() + static_cast<std::size_t>(i) * m;
    });
  }
  return solved(solve_assignment<std::int64_t>(scaled->values64.data(), n, m, control_for(stop)));
}

// Any other finite costs, in doubles. M keeps a margin of 2 over the bound
// for the roundings of its own sum; when it would pass LARGEST_COST, every
// cost is first scaled down by a power of two (exact but for values so
// small that no sum with M can tell them apart).
std::vector<int> solve_in_doubles(OrientedCosts& oriented, const std::atomic<bool>* stop) {
  Matrix<double>& costs = oriented.costs;
  if (!oriented.forbidden.empty()) {
    const auto big_for = [&](double least, double greatest) {
      return 2.0 * ((costs.m_rows + 1.0) * (greatest - least) + std::fabs(greatest) + 1.0);
    };
    double big = big_for(oriented.least, oriented.greatest);
    if (!(big <= LARGEST_COST)) {
      const int shift = std::ilogb(big / LARGEST_COST) + 1;
      for (int i = 0; i < costs.m_rows; i++) {
        for (int j = 0; j < costs.m_columns; j++) {
          costs.m_matrix[i][j] = std::ldexp(costs.m_matrix[i][j], -shift);
        }
      }
      big = big_for(std::ldexp(oriented.least, -shift), std::ldexp(oriented.greatest, -shift));
    }
    price_forbidden(oriented, big, [&](int i) { return costs.m_matrix[i]; });
  }
  return solved(
      solve_assignment<double>(costs.m_matrix, costs.m_rows, costs.m_columns, control_for(stop)));
}

}  // namespace

LinearAssignment linear_sum_assignment(const double* costs, int rows, int columns,
                                       bool maximize, const std::atomic<bool>* stop) {
  LinearAssignment result;
  if (rows <= 0 || columns <= 0) return result;
  OrientedCosts oriented = orient(costs, rows, columns, maximize);
  if (oriented.status == AssignmentStatus::optimal && oriented.any_finite &&
      std::max(-oriented.least, oriented.greatest) > LARGEST_COST) {
    oriented.status = AssignmentStatus::out_of_range;
  }
  if (oriented.status == AssignmentStatus::optimal && !oriented.any_finite) {
    oriented.status = AssignmentStatus::infeasible;  // every pair forbidden
  }
  if (oriented.status != AssignmentStatus::optimal) {
    result.status = oriented.status;
    return result;
  }

  std::optional<std::vector<int>> column_of_row = solve_integers_in_doubles(oriented, stop);
  if (!column_of_row) column_of_row = solve_scaled(oriented, stop);
  if (!column_of_row) column_of_row = solve_in_doubles(oriented, stop);

  const int n = oriented.costs.m_rows;
  const int m = oriented.costs.m_columns;
  for (int i = 0; i < n && !oriented.forbidden.empty(); i++) {
    if (oriented.forbidden[static_cast<std::size_t>(i) * m + (*column_of_row)[i]]) {
      result.status = AssignmentStatus::infeasible;
      return result;
    }
  }
  result.rows.reserve(static_cast<std::size_t>(n));
  result.columns.reserve(static_cast<std::size_t>(n));
  if (!oriented.transposed) {
    for (int i = 0; i < n; i++) result.rows.push_back(i);
    result.columns = std::move(*column_of_row);
    return result;
  }
  // Solved with the columns as rows: list the pairs by the caller's rows.
  std::vector<int> column_of(static_cast<std::size_t>(rows), -1);
  for (int j = 0; j < n; j++) column_of[(*column_of_row)[j]] = j;
  for (int i = 0; i < rows; i++) {
    if (column_of[i] < 0) continue;
    result.rows.push_back(i);
    result.columns.push_back(column_of[i]);
  }
  return result;
}

}  // namespace coopt
