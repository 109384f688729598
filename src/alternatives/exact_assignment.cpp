#include "exact_assignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "blocked_closure.h"
#include "cores.h"
#include "exact_limits.h"
#include "exact_pairs.h"
#include "regret_rows.h"
#include "progress_line.h"
#include "stopped.h"

namespace coopt {

namespace {

// The integer type behind a visited CostRows<T>.
template <class Rows>
using Value = typename std::remove_cvref_t<Rows>::Value;

}  // namespace

std::optional<ExactAssignment> ExactAssignment::scale(const Matrix<double>& costs, Width widest,
                                                      const BinaryCells& binary_cells) {
  std::optional<ScaledCosts> scaled = scale_to_integers(costs, widest, binary_cells);
  if (!scaled) return std::nullopt;
  return ExactAssignment(std::move(*scaled));
}

void ExactAssignment::solve(const std::atomic<bool>* stop,
                            const std::function<void(int)>& progress) {
  SolveControl control;
  control.stop = stop;
  control.progress = progress;
  const SolveStatus status = costs_.visit_rows([&](const auto& values) {
    auto solution = solve_assignment(values, costs_.rows, costs_.columns, control);
    const SolveStatus ended = solution.status;
    solution_ = std::move(solution);
    return ended;
  });
  if (status == SolveStatus::stopped) throw Stopped();
}

namespace {

// x * 10^decimal_exponent * 2^binary_exponent, near enough, in T: a price
// for the exact solve, which takes any integers.
template <class T>
T scaled_price(double x, long double scale) {
  const long double scaled = static_cast<long double>(x) * scale;
  if constexpr (is_wide_integer<T>::value) {
    return wide_from_long_double<T::LIMBS>(scaled);
  } else {
    return static_cast<T>(scaled);
  }
}

// The costs solved in doubles, to start an exact solve.
AssignmentSolution<double> solve_in_doubles(const Matrix<double>& costs, const std::atomic<bool>* stop) {
  SolveControl control;
  control.stop = stop;
  AssignmentSolution<double> approximate =
      solve_assignment<double>(costs.m_matrix, costs.m_rows, costs.m_columns, control);
  if (approximate.status == SolveStatus::stopped) throw Stopped();
  return approximate;
}

}  // namespace

ExactAssignment ExactAssignment::scale_consuming(Matrix<double>& costs, const BinaryCells& binary_cells,
                                                 const std::atomic<bool>* stop) {
  std::optional<AssignmentSolution<double>> start;
  ScaledCosts scaled = coopt::scale_consuming(costs, binary_cells, [&](const Matrix<double>& doubles, Width) {
    start = solve_in_doubles(doubles, stop);
  });
  ExactAssignment exact(std::move(scaled));
  exact.start_ = std::move(start);
  return exact;
}

void ExactAssignment::solve_scaled(const std::atomic<bool>* stop, Optimum optimum) {
  if (!start_) {
    if (optimum == Optimum::any && solve_in_int32(stop)) return;
    solve(stop);
    return;
  }
  solve_from(*start_, stop);
  start_.reset();
}

namespace {

// x as a whole number within +-limit, or nullopt; limit is at most 2^53,
// where every double is whole and exact.
std::optional<std::int64_t> whole_within(double x, double limit) {
  if (!(std::fabs(x) <= limit) || x != std::floor(x)) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

}  // namespace

bool ExactAssignment::adopt_certificate(const std::vector<int>& alignment, const std::vector<double>& u,
                                        const std::vector<double>& v) {
  const int rows = costs_.rows;
  const int columns = costs_.columns;
  if (costs_.width != Width::int64 || start_ || costs_.decimal_exponent != 0 || costs_.binary_exponent != 0 ||
      rows == 0 || u.size() != static_cast<std::size_t>(rows) || v.size() != static_cast<std::size_t>(columns) ||
      alignment.size() != static_cast<std::size_t>(rows)) {
    return false;
  }
  const std::int64_t* values = costs_.values64.data();
  std::int64_t largest = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(rows) * columns; k++) {
    largest = std::max(largest, values[k] < 0 ? -values[k] : values[k]);
  }
  // Every dual taken lies within 4 X of 0 (X the largest |cost|), so that
  // c - u - v stays within 9 X, inside the bound of the solver's own duals
  // (shortest_path_solver.h) that every later pass relies on.
  const double limit = std::min(0x1p53, 4.0 * static_cast<double>(largest));
  AssignmentSolution<std::int64_t> adopted;
  adopted.column_of_row = alignment;
  adopted.v.resize(v.size());
  adopted.u.resize(u.size());
  for (int j = 0; j < columns; j++) {
    const std::optional<std::int64_t> x = whole_within(v[j], limit);
    if (!x) return false;
    adopted.v[j] = *x;
  }
  const std::int64_t shift = *std::max_element(adopted.v.begin(), adopted.v.end());
  for (int j = 0; j < columns; j++) {
    adopted.v[j] -= shift;
    if (adopted.v[j] < -limit) return false;
  }
  for (int i = 0; i < rows; i++) {
    const std::optional<std::int64_t> x = whole_within(u[i], limit);
    if (!x || std::fabs(static_cast<double>(*x + shift)) > limit) return false;
    adopted.u[i] = *x + shift;
  }
  if (!certifies(values, rows, columns, alignment, adopted.u, adopted.v)) return false;
  solution_ = std::move(adopted);
  return true;
}

Matrix<double> ExactAssignment::costs_as_doubles() const {
  Matrix<double> doubles;
  doubles.resize(costs_.rows, costs_.columns);
  costs_.visit_rows([&](const auto& values) {
    for (int i = 0; i < costs_.rows; i++) {
      for (int j = 0; j < costs_.columns; j++) {
        doubles.m_matrix[i][j] =
            nearest_double(values.at(i, j, costs_.columns), costs_.decimal_exponent, costs_.binary_exponent);
      }
    }
  });
  return doubles;
}

void ExactAssignment::solve_from_doubles(const Matrix<double>& costs, const std::atomic<bool>* stop) {
  if (costs_.width == Width::int64) {
    solve(stop);
    return;
  }
  solve_from(solve_in_doubles(costs, stop), stop);
}

void ExactAssignment::solve_from(const AssignmentSolution<double>& approximate, const std::atomic<bool>* stop) {
  SolveControl control;
  control.stop = stop;
  const long double scale =
      std::ldexp(std::pow(10.0L, costs_.decimal_exponent), costs_.binary_exponent);
  const SolveStatus status = costs_.visit_rows([&](const auto& values) {
    using T = Value<decltype(values)>;
    std::vector<T> prices(approximate.v.size());
    for (std::size_t j = 0; j < prices.size(); j++) prices[j] = scaled_price<T>(approximate.v[j], scale);
    auto solution = solve_assignment_from(values, costs_.rows, costs_.columns,
                                          approximate.column_of_row, prices, control);
    const SolveStatus ended = solution.status;
    solution_ = std::move(solution);
    return ended;
  });
  if (status == SolveStatus::stopped) throw Stopped();
}

const std::vector<int>& ExactAssignment::alignment() const {
  return std::visit([](const auto& solution) -> const std::vector<int>& { return solution.column_of_row; },
                    solution_);
}

bool ExactAssignment::is_optimal(const std::vector<int>& other) const {
  return costs_.visit_rows([&](const auto& values) {
    return alignment_cost(values, costs_.columns, other) == alignment_cost(values, costs_.columns, alignment());
  });
}

template <class T>
long double ExactAssignment::to_units(T scaled, long double tenths) const {
  // cost * 10^decimal_exponent * 2^binary_exponent == scaled
  return std::ldexp(static_cast<long double>(scaled), -costs_.binary_exponent) * tenths;
}

long double ExactAssignment::excess_cost(const std::vector<int>& other) const {
  return costs_.visit_rows([&](const auto& values) {
    const auto excess = alignment_cost(values, costs_.columns, other) -
                        alignment_cost(values, costs_.columns, alignment());
    return to_units(excess, std::pow(10.0L, -costs_.decimal_exponent));
  });
}

std::vector<std::set<int>> ExactAssignment::pairs(int start_row, int end_row,
                                                  std::ostream& progress) const {
  const int n = end_row < start_row ? 0 : end_row - start_row + 1;
  const auto report = [&](int done) { write_progress_line(progress, done, n); };
  std::optional<std::vector<std::set<int>>> sets = costs_.visit_rows([&](const auto& values) {
    const auto& s = solution<Value<decltype(values)>>();
    return exact_optimal_pairs(values, costs_.rows, costs_.columns, s.column_of_row, s.u, s.v,
                               start_row, end_row, report);
  });
  // The solver's own duals always certify its alignment.
  return std::move(sets).value();
}

namespace {

// The threads for the regrets of asked_rows rows: a row takes about rows
// x columns steps, and a thread starts only for every 2^20 steps (a few
// milliseconds), so small work runs on the calling thread alone.
int regret_threads(int asked_rows, int rows, int columns) {
  const double steps = static_cast<double>(asked_rows) * rows * columns;
  return std::max(1, std::min({usable_cores(), 8, static_cast<int>(steps / 1048576.0)}));
}

// Rows start_row..end_row of regrets, taken in blocks of 4 x threads rows,
// each block shared out over the threads (a Work each, row i on thread
// (i - block's first) mod threads): found(at, i, entries) on the thread
// that found row i (at its place in the block; it may take the entries
// and leave any vector in their place), then block_done(low,
// high) on the calling thread, blocks in order. What a row gives does not
// depend on the thread that finds it.
template <class T, class Found, class BlockDone>
void share_regret_rows(const RegretRows<T>& regrets, int start_row, int end_row, const std::optional<T>& limit,
                       const std::vector<int>* keep, int threads, Found found, BlockDone block_done) {
  std::vector<typename RegretRows<T>::Work> work(static_cast<std::size_t>(threads));
  std::vector<std::vector<typename RegretRows<T>::Entry>> entries(static_cast<std::size_t>(threads));
  const int block = 4 * threads;
  for (int low = start_row; low <= end_row; low += block) {
    const int high = std::min(end_row, low + block - 1);
    const auto search_rows = [&](int t) {
      auto& row = entries[static_cast<std::size_t>(t)];
      for (int i = low + t; i <= high; i += threads) {
        regrets.row(i, limit, row, keep != nullptr ? (*keep)[static_cast<std::size_t>(i)] : -1,
                    work[static_cast<std::size_t>(t)]);
        found(static_cast<std::size_t>(i - low), i, row);
      }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && low + t <= high; t++) helpers.emplace_back(search_rows, t);
    search_rows(0);
    for (std::thread& helper : helpers) helper.join();
    block_done(low, high);
  }
}

// nearest_double(regret, d, b), its first way inline for integers as they
// stand (one exact conversion below 2^53): most of a row's work when the
// distances are read from a table.
template <class T>
double regret_double(const T& regret, int d, int b) {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    constexpr std::int64_t EXACT = std::int64_t{1} << 53;
    if (d == 0 && b == 0 && regret > -EXACT && regret < EXACT) return static_cast<double>(regret);
  }
  return nearest_double(regret, d, b);
}

}  // namespace

bool ExactAssignment::solve_in_int32(const std::atomic<bool>* stop) {
  if (costs_.width != Width::int64) return false;
  const std::size_t count = static_cast<std::size_t>(costs_.rows) * static_cast<std::size_t>(costs_.columns);
  const std::int64_t* values = costs_.values64.data();
  // Copied and measured in one pass, in blocks of rows over the threads
  // (the costs are read from memory, the copy's pages are fresh).
  std::vector<std::int32_t> narrow(count);
  constexpr int ROWS_PER_BLOCK = 64;
  const int blocks = (costs_.rows + ROWS_PER_BLOCK - 1) / ROWS_PER_BLOCK;
  std::vector<char> fits(static_cast<std::size_t>(blocks), 1);
  // A thread more for every 2^20 cells (a millisecond or so of copying).
  const int threads = std::max(1, std::min(usable_cores(), static_cast<int>(count >> 20)));
  share_out(blocks, threads, [&](int block) {
    const std::size_t low = static_cast<std::size_t>(block) * ROWS_PER_BLOCK * costs_.columns;
    const std::size_t high = std::min(count, low + static_cast<std::size_t>(ROWS_PER_BLOCK) * costs_.columns);
    std::int64_t largest = 0;
    for (std::size_t k = low; k < high; k++) {
      largest = std::max(largest, values[k] < 0 ? -values[k] : values[k]);
      narrow[k] = static_cast<std::int32_t>(values[k]);
    }
    fits[static_cast<std::size_t>(block)] = largest <= LARGEST_INT32_COST;
  });
  if (std::find(fits.begin(), fits.end(), 0) != fits.end()) return false;
  SolveControl control;
  control.stop = stop;
  AssignmentSolution<std::int32_t> found = solve_assignment(narrow.data(), costs_.rows, costs_.columns, control);
  if (found.status == SolveStatus::stopped) throw Stopped();
  AssignmentSolution<std::int64_t> solution;
  solution.status = found.status;
  solution.column_of_row = std::move(found.column_of_row);
  solution.u.assign(found.u.begin(), found.u.end());
  solution.v.assign(found.v.begin(), found.v.end());
  solution_ = std::move(solution);
  return true;
}

void ExactAssignment::visit_regrets(int start_row, int end_row, const std::optional<ExactLimit>& limit,
                                    bool want_text, const RegretVisitor& f,
                                    const std::function<void(int)>& progress,
                                    const std::vector<int>* keep) const {
  if (end_row >= start_row && (start_row < 0 || end_row >= costs_.rows)) {
    throw std::invalid_argument("regrets: row range outside the matrix");
  }
  if (end_row < start_row) return;
  const int d = costs_.decimal_exponent;
  const int b = costs_.binary_exponent;
  costs_.visit_rows([&](const auto& values) {
    using T = Value<decltype(values)>;
    using Entries = std::vector<typename RegretRows<T>::Entry>;
    std::optional<T> scaled_limit;
    if (limit) scaled_limit = scaled_floor<T>(*limit, d, b);  // nullopt: past every regret
    const int threads = regret_threads(end_row - start_row + 1, costs_.rows, costs_.columns);
    const RegretRows<T> regrets(values, costs_.rows, costs_.columns, solution<T>(),
                                regret_route<T>(end_row - start_row + 1, costs_.rows), threads);
    // A block's rows are kept until they are handed on in order.
    const std::size_t block = 4 * static_cast<std::size_t>(threads);
    std::vector<Entries> found(block);
    std::vector<std::vector<double>> nearest(block);
    const std::string no_text;
    share_regret_rows<T>(
        regrets, start_row, end_row, scaled_limit, keep, threads,
        [&](std::size_t at, int, Entries& row) {
          found[at].swap(row);
          nearest[at].clear();
          for (const auto& entry : found[at]) nearest[at].push_back(regret_double(entry.regret, d, b));
        },
        [&](int low, int high) {
          for (int i = low; i <= high; i++) {
            const std::size_t at = static_cast<std::size_t>(i - low);
            for (std::size_t e = 0; e < found[at].size(); e++) {
              const auto& entry = found[at][e];
              const std::string text = want_text ? rounded_decimal_text(entry.regret, d, b) : no_text;
              f(i, entry.column, nearest[at][e], text);
            }
            if (progress) progress(i - start_row + 1);
          }
        });
  });
}

void ExactAssignment::regrets_into(int start_row, int end_row, double* out,
                                   const std::function<void(int)>& progress) const {
  if (end_row >= start_row && (start_row < 0 || end_row >= costs_.rows)) {
    throw std::invalid_argument("regrets: row range outside the matrix");
  }
  if (end_row < start_row) return;
  const int d = costs_.decimal_exponent;
  const int b = costs_.binary_exponent;
  const std::size_t columns = static_cast<std::size_t>(costs_.columns);
  costs_.visit_rows([&](const auto& values) {
    using T = Value<decltype(values)>;
    const int threads = regret_threads(end_row - start_row + 1, costs_.rows, costs_.columns);
    const RegretRows<T> regrets(values, costs_.rows, costs_.columns, solution<T>(),
                                regret_route<T>(end_row - start_row + 1, costs_.rows), threads);
    share_regret_rows<T>(
        regrets, start_row, end_row, std::nullopt, nullptr, threads,
        [&](std::size_t, int i, std::vector<typename RegretRows<T>::Entry>& row) {
          double* cells = out + static_cast<std::size_t>(i - start_row) * columns;
          for (const auto& entry : row) cells[entry.column] = regret_double(entry.regret, d, b);
        },
        [&](int low, int high) {
          if (!progress) return;
          for (int i = low; i <= high; i++) progress(i - start_row + 1);
        });
  });
}

void ExactAssignment::visit_pairs_of_rows(int start_row, int end_row, const std::vector<int>& given,
                                          const std::optional<ExactLimit>& within, bool want_texts,
                                          std::ostream& progress, const PairsRowVisitor& f,
                                          const std::atomic<bool>* stop) const {
  const int n = end_row < start_row ? 0 : end_row - start_row + 1;
  std::vector<int> columns;
  std::vector<std::string> texts;
  if (!within && !want_texts) {
    // The zero graph's sets are small (ties are few but for integers of a
    // narrow range) and found all at once.
    const std::vector<std::set<int>> sets = pairs(start_row, end_row, progress);
    for (int r = start_row; r <= end_row; r++) {
      // The given alignment may be a hair above the least cost (talquin's
      // rounding, solution_check.h): its columns are listed all the same.
      const std::set<int>& set = sets[static_cast<std::size_t>(r - start_row)];
      columns.assign(set.begin(), set.end());
      const auto at = std::lower_bound(columns.begin(), columns.end(), given[r]);
      if (at == columns.end() || *at != given[r]) columns.insert(at, given[r]);
      f(r, columns, texts);
    }
    return;
  }
  // visit_regrets hands on a row's columns ascending, the given one among
  // them (keep), then tells the row done.
  visit_regrets(
      start_row, end_row, within ? *within : ExactLimit{}, want_texts,
      [&](int, int column, double, const std::string& text) {
        columns.push_back(column);
        if (want_texts) texts.push_back(text);
      },
      [&](int done) {
        f(start_row + done - 1, columns, texts);
        columns.clear();
        texts.clear();
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped();
        write_progress_line(progress, done, n);
      },
      &given);
}

ExactAssignment::Alternatives ExactAssignment::alternatives(const std::vector<int>& given,
                                                            const std::atomic<bool>* stop) const {
  const int d = costs_.decimal_exponent;
  const int b = costs_.binary_exponent;
  // Tolerances belong to an exactly optimal alignment: the one given when
  // it is, else the exact solve's own (an alignment a hair above the least
  // cost would have every tolerance 0).
  const std::vector<int>& aligned = is_optimal(given) ? given : alignment();
  return costs_.visit_rows([&](const auto& values) {
    using T = Value<decltype(values)>;
    const T least = alignment_cost(values, costs_.columns, alignment());
    Alternatives out;
    out.alignment = aligned;
    out.least_cost = nearest_double(least, d, b);
    out.tolerances.assign(static_cast<std::size_t>(costs_.rows), std::numeric_limits<double>::infinity());
    if (costs_.rows == 0) {
      out.second_best_cost = std::numeric_limits<double>::infinity();
      return out;
    }
    const int threads = regret_threads(costs_.rows, costs_.rows, costs_.columns);
    const RegretRows<T> regrets(values, costs_.rows, costs_.columns, solution<T>(),
                                regret_route<T>(costs_.rows, costs_.rows), threads);
    std::vector<std::optional<T>> row_least(static_cast<std::size_t>(costs_.rows));
    std::vector<typename RegretRows<T>::Work> work(static_cast<std::size_t>(threads));
    const auto search_rows = [&](int t) {
      std::vector<typename RegretRows<T>::Entry> row;
      for (int i = t; i < costs_.rows; i += threads) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
        regrets.row(i, std::nullopt, row, -1, work[static_cast<std::size_t>(t)]);
        std::optional<T>& least_off = row_least[static_cast<std::size_t>(i)];
        for (const auto& entry : row) {
          if (entry.column == aligned[i]) continue;
          if (!least_off || entry.regret < *least_off) least_off = entry.regret;
        }
      }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; t++) helpers.emplace_back(search_rows, t);
    search_rows(0);
    for (std::thread& helper : helpers) helper.join();
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped();
    std::optional<T> least_off;
    for (int i = 0; i < costs_.rows; i++) {
      const std::optional<T>& here = row_least[static_cast<std::size_t>(i)];
      if (!here) continue;
      out.tolerances[static_cast<std::size_t>(i)] = nearest_double(*here, d, b);
      if (!least_off || *here < *least_off) least_off = here;
    }
    out.second_best_cost =
        least_off ? nearest_double(least + *least_off, d, b) : std::numeric_limits<double>::infinity();
    return out;
  });
}

void ExactAssignment::reduced_costs_into(Matrix<double>& reduced) const {
  if (reduced.m_rows != costs_.rows || reduced.m_columns != costs_.columns) {
    reduced.resize(costs_.rows, costs_.columns);
  }
  const bool unit_scale = costs_.binary_exponent == 0 && costs_.decimal_exponent == 0;
  const long double tenths = std::pow(10.0L, -costs_.decimal_exponent);
  costs_.visit_rows([&](const auto& values) {
    using T = Value<decltype(values)>;
    const auto& solution = this->solution<T>();
    std::vector<T> scratch(static_cast<std::size_t>(costs_.columns));
    for (int i = 0; i < costs_.rows; i++) {
      const T* row = values.row(i, costs_.columns, scratch.data());
      const T u = solution.u[i];
      const T* v = solution.v.data();
      double* out = reduced.m_matrix[i];
      if (unit_scale) {
        // Integers as they stand: one correctly rounded conversion each
        // (the wide ones give or take a rounding, 0 exactly).
        for (int j = 0; j < costs_.columns; j++) out[j] = static_cast<double>(row[j] - u - v[j]);
      } else {
        for (int j = 0; j < costs_.columns; j++) {
          out[j] = static_cast<double>(to_units(row[j] - u - v[j], tenths));
        }
      }
    }
  });
}

}  // namespace coopt
