#include "fast_solve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

#include "cost_survey.h"
#include "exact_limits.h"
#include "exact_assignment.h"
#include "path_scan.h"
#include "progress_line.h"
#include "route_plan.h"
#include "row_parts.h"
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
  const std::size_t cells = static_cast<std::size_t>(rows) * columns;
  // A wide matrix's least columns, on both cores where free: a read-only
  // pass instead of the first scan of every row (SolveControl).
  std::vector<int> least(rows < columns ? static_cast<std::size_t>(rows) : 0);
  for_row_parts(static_cast<int>(least.size()), cells, [&](int, int first, int last) {
    for (int i = first; i < last; i++) least[i] = least_column(matrix.m_matrix[i], columns);
  });
  SolveControl started = control;
  if (!least.empty()) started.least_columns = least.data();
  const AssignmentSolution<double> solution =
      solve_assignment<double>(matrix.m_matrix, rows, columns, started);
  if (solution.status == SolveStatus::stopped) throw Stopped();
  alignment = solution.column_of_row;
  for_row_parts(rows, cells, [&](int, int first, int last) {
    for (int i = first; i < last; i++) {
      double* row = matrix.m_matrix[i];
      for (int j = 0; j < columns; j++) {
        const double reduced = (row[j] - solution.u[i]) - solution.v[j];
        // Rounding may leave a tiny negative where the exact value is 0.
        row[j] = reduced > 0.0 ? reduced : 0.0;
      }
      row[alignment[i]] = 0.0;
    }
  });
}

// The facts of costs that are all integers within
// INTEGERS_EXACT_IN_DOUBLES, else no places (the scan stops at the first
// cost that is not): doubles then hold them exactly through the solve, on
// the matrix's own rows, with no copy.
CostFacts integer_facts(const Matrix<double>& matrix) {
  CostFacts facts;
  facts.rows = matrix.m_rows;
  double least = matrix.m_matrix[0][0];
  double greatest = least;
  for (int i = 0; i < matrix.m_rows; i++) {
    const double* row = matrix.m_matrix[i];
    for (int j = 0; j < matrix.m_columns; j++) {
      if (!(std::fabs(row[j]) <= INTEGERS_EXACT_IN_DOUBLES) || row[j] != std::trunc(row[j])) {
        return facts;
      }
      least = std::min(least, row[j]);
      greatest = std::max(greatest, row[j]);
    }
  }
  facts.places = 0;
  facts.least = least;
  facts.greatest = greatest;
  return facts;
}

// Integers and decimals as N = cost * 10^places in 32-bit integers, when
// every N is within LARGEST_INT32_COST, held in the matrix's own rows: row
// i's N fill the first half of its bytes. The pages are the matrix's,
// already touched by the reading (a fresh copy would fault in every page
// of its own), and each row is surveyed and converted while it is in
// cache: one pass over the costs from memory. A later row needing more
// places multiplies the rows before it by the power of ten; one off every
// grid, or too large, turns them back (x == N / 10^places, exactly, on the
// grid) and leaves the costs to the other ways. The rows' parts run on
// both cores where two are free (row_parts.h).
// Reduced costs are (N - u - v) / 10^places, correctly rounded, written
// back as doubles from the end of each row (each write lands on integers
// already read).
class Int32InPlace {
 public:
  explicit Int32InPlace(Matrix<double>& matrix)
      : matrix_(matrix), rows_(static_cast<std::size_t>(matrix.m_rows)) {
    if (matrix.m_rows < matrix.m_columns) least_columns_.resize(static_cast<std::size_t>(matrix.m_rows));
  }

  // The facts the conversion surveyed, or nullopt, with the matrix as it
  // was, when the costs do not fit. Each part of the rows (row_parts.h)
  // converts on its own grid; the coarser parts are multiplied up to the
  // finest one's after. The bound on the unrounded largest |cost| * 10^k
  // admits no costs that plan_route would send another way.
  std::optional<CostFacts> convert() {
    Part parts[ROW_PARTS];
    const std::size_t cells = static_cast<std::size_t>(matrix_.m_rows) * matrix_.m_columns;
    for_row_parts(matrix_.m_rows, cells, [&](int part, int first, int last) {
      convert_rows(first, last, parts[part]);
    });
    int places = 0;
    double largest = 0.0;
    bool fits = true;
    CostFacts facts;
    facts.rows = matrix_.m_rows;
    facts.least = HUGE_VAL;
    facts.greatest = -HUGE_VAL;
    for (const Part& part : parts) {
      places = std::max(places, part.places);
      largest = std::max(largest, part.largest);
      fits = fits && part.fits;
      if (part.end > part.first) {
        facts.least = std::min(facts.least, part.least);
        facts.greatest = std::max(facts.greatest, part.greatest);
      }
    }
    if (!fits || !(largest * POWERS_OF_10[places] <= LARGEST_INT32_COST)) {
      for (const Part& part : parts) restore(part);
      return std::nullopt;
    }
    for (const Part& part : parts) multiply(part.first, part.end, places - part.places);
    places_ = places;
    facts.places = places;
    return facts;
  }

  void solve(std::vector<int>& alignment, const SolveControl& control) {
    const int columns = matrix_.m_columns;
    for (int i = 0; i < matrix_.m_rows; i++) rows_[static_cast<std::size_t>(i)] = int32_row(i);
    SolveControl started = control;
    if (!least_columns_.empty()) started.least_columns = least_columns_.data();
    const AssignmentSolution<std::int32_t> solution =
        solve_assignment<std::int32_t>(rows_.data(), matrix_.m_rows, columns, started);
    if (solution.status == SolveStatus::stopped) throw Stopped();
    alignment = solution.column_of_row;
    const std::int32_t* v = solution.v.data();
    const std::size_t cells = static_cast<std::size_t>(matrix_.m_rows) * columns;
    for_row_parts(matrix_.m_rows, cells, [&](int, int first, int last) {
      for (int i = first; i < last; i++) {
        int32_differences_to_doubles(int32_row(i), solution.u[i], v,
                                     static_cast<std::size_t>(columns), POWERS_OF_10[places_],
                                     matrix_.m_matrix[i]);
      }
    });
  }

 private:
  std::int32_t* int32_row(int i) { return reinterpret_cast<std::int32_t*>(matrix_.m_matrix[i]); }

  // What converting a range of rows found: rows first..end-1 hold their
  // N on the grid of `places`.
  struct Part {
    int first = 0;
    int end = 0;
    int places = 0;
    double largest = 0.0;  // of |cost|
    double least = 0.0;    // of the costs, when end > first
    double greatest = 0.0;
    bool fits = true;
  };

  void convert_rows(int first, int last, Part& part) {
    const std::size_t columns = static_cast<std::size_t>(matrix_.m_columns);
    part.first = part.end = first;
    for (int i = first; i < last; i++) {
      double* row = matrix_.m_matrix[i];
      // Reals show at once: a few costs off every grid end the part before
      // a whole row is surveyed (with few rows, each part's first row is a
      // good share of the matrix). The whole row could only need more
      // places and hold larger costs, so it would fail too.
      CostSurvey probe;
      probe.add(row, std::min<std::size_t>(columns, 8));
      if (!probe.places()) {
        part.fits = false;
        return;
      }
      CostSurvey survey;
      survey.add(row, columns);
      const int places = survey.places() ? std::max(part.places, *survey.places()) : -1;
      part.largest = std::max({part.largest, -survey.least(), survey.greatest()});
      part.least = i == first ? survey.least() : std::min(part.least, survey.least());
      part.greatest = i == first ? survey.greatest() : std::max(part.greatest, survey.greatest());
      if (places < 0 || !(part.largest * POWERS_OF_10[places] <= LARGEST_INT32_COST)) {
        part.fits = false;
        return;
      }
      multiply(first, i, places - part.places);
      part.places = places;
      scale_to_int32(row, columns, POWERS_OF_10[places], 0, int32_row(i));
      // Multiplying by a power of ten later keeps the least where it is.
      if (!least_columns_.empty()) least_columns_[i] = least_column(int32_row(i), matrix_.m_columns);
      part.end = i + 1;
    }
  }

  // Rows first..end-1 times 10^more.
  void multiply(int first, int end, int more) {
    if (more == 0) return;
    const std::int32_t factor = static_cast<std::int32_t>(POWERS_OF_10[more]);
    for (int k = first; k < end; k++) {
      std::int32_t* n = int32_row(k);
      for (int j = 0; j < matrix_.m_columns; j++) n[j] *= factor;
    }
  }

  // A part's converted rows back to their costs.
  void restore(const Part& part) {
    const double power = POWERS_OF_10[part.places];
    for (int i = part.first; i < part.end; i++) {
      const std::int32_t* n = int32_row(i);
      double* out = matrix_.m_matrix[i];
      for (int j = matrix_.m_columns - 1; j >= 0; j--) {
        std::int32_t cost;
        std::memcpy(&cost, n + j, sizeof cost);
        out[j] = static_cast<double>(cost) / power;
      }
    }
  }

  Matrix<double>& matrix_;
  int places_ = 0;
  std::vector<const std::int32_t*> rows_;
  // A wide matrix's rows' least columns, found while converting: the
  // solve's first scans (SolveControl::least_columns).
  std::vector<int> least_columns_;
};

// talquin --fast's costs on each route: on the matrix's own rows (as N in
// 32-bit integers, or as they are), or scaled to 64-bit integers in a copy;
// each writes the reduced costs back over the matrix.
class InPlaceCosts {
 public:
  InPlaceCosts(Matrix<double>& matrix, Int32InPlace& narrow, std::ostream* progress,
               const std::atomic<bool>* stop)
      : matrix_(matrix), narrow_(narrow), progress_(progress), stop_(stop) {
    control_.stop = stop;
    control_.progress = progress_lines(progress, matrix.m_rows);
  }

  // After narrow.convert() has put the costs on their grid.
  std::vector<int> in_int32() {
    std::vector<int> alignment;
    narrow_.solve(alignment, control_);
    return alignment;
  }

  // Integers only (Holding::in_place): the doubles are the costs.
  std::vector<int> on_grid_in_doubles() { return in_doubles(); }

  // 128-bit integers are slower than doubles, and their copy would not fit
  // the memory budget: costs that need them go the double way.
  std::optional<std::vector<int>> in_int64() {
    std::optional<ExactAssignment> exact = ExactAssignment::scale(matrix_, Width::int64);
    if (!exact) return std::nullopt;
    exact->solve(stop_, progress_lines(progress_, matrix_.m_rows));
    exact->reduced_costs_into(matrix_);
    return exact->alignment();
  }

  std::vector<int> in_doubles() {
    std::vector<int> alignment;
    solve_in_doubles(alignment, matrix_, control_);
    return alignment;
  }

 private:
  Matrix<double>& matrix_;
  Int32InPlace& narrow_;
  std::ostream* progress_;
  const std::atomic<bool>* stop_;
  SolveControl control_;
};

}  // namespace

void fast_solve(std::vector<int>& alignment, Matrix<double>& matrix, std::ostream* progress,
                const std::atomic<bool>* stop) {
  // The conversion to 32-bit integers is the survey itself, row by row
  // while each is in cache; costs it cannot take are surveyed again only
  // as far as the first one that is no integer.
  Int32InPlace narrow(matrix);
  std::optional<CostFacts> facts = narrow.convert();
  if (!facts) facts = integer_facts(matrix);
  InPlaceCosts costs(matrix, narrow, progress, stop);
  alignment = solve_on_route(plan_route(*facts, Holding::in_place), costs);
}

}  // namespace coopt
