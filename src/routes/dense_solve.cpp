// One read-only survey of the caller's costs (cost_survey.h) refuses NaN
// and the other infinity, tells whether any cell is forbidden, and finds
// the range and the fewest decimal places k every finite cost has, if any.
// The route (route_plan.h) then reads, in the solver's orientation
// (rows <= columns, negated to maximise):
//   - 32-bit integers N = cost * 10^k when they and M fit LARGEST_INT32_COST
//     (half the bytes of doubles for every path search to read); for a
//     matrix as wide as tall or wider the survey makes that copy itself, on
//     the first row's grid, and only a matrix whose later rows need more
//     places is copied again;
//   - the caller's array itself, when nothing needs changing (integers or
//     other reals, as wide as tall or wider, minimised, nothing forbidden);
//   - else one working copy in doubles, holding N where decimals are scaled.
//
// Forbidden cells are priced at a big M (forbidden_price, route_plan.h), so
// the shortest path solver runs unchanged and an optimum through a
// forbidden cell tells an infeasible matrix. M is formed in the arithmetic
// of the solve: exactly for integers and decimals (held as N in 32-bit
// integers or doubles, or scaled to 64-bit integers by exact_costs.h), with
// a margin of 2 for other reals, which are solved in doubles as talquin
// --fast solves them.
#include "dense_solve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "cost_survey.h"
#include "exact_costs.h"
#include "exact_limits.h"
#include "path_scan.h"
#include "route_plan.h"
#include "row_parts.h"
#include "shortest_path_solver.h"
#include "stopped.h"
#include "tie_rule.h"
#include "zeroed_blocks.h"

namespace coopt {
namespace {

// The caller's costs as the solver sees them: n x m with n <= m, of the
// sign to minimise.
struct CostView {
  const double* data;
  int rows;  // the caller's shape
  int columns;
  double sign;
  bool transposed() const { return rows > columns; }
  int n() const { return std::min(rows, columns); }
  int m() const { return std::max(rows, columns); }
};

// What one pass over the costs tells.
struct Survey {
  AssignmentStatus status = AssignmentStatus::OPTIMAL;
  bool any_finite = false;
  bool any_forbidden = false;
  double least = 0.0;  // over the finite costs, sign applied
  double greatest = 0.0;
  // The fewest decimal places every finite cost has (0: integers), or
  // nullopt when some cost is no decimal of at most 15 places and digits.
  std::optional<int> places;
  // For a matrix wider than tall: each row's first least column, of the
  // guessed 32-bit copy or of the costs themselves (Of::none: not found).
  enum class Of { none, guess, costs };
  Of least_columns_of = Of::none;
  std::vector<int> least_columns;
};

// Storage for the 32-bit copy. Up to malloc's largest mapping threshold
// (32 MiB) from the heap, which hands the same pages to the next call of
// the size; beyond, a block of zeroed_blocks.h on huge pages, whose first
// touch faults 512 times less often than fresh 4 KiB pages (4000 x 4000:
// some 20 ms of faults otherwise, a fifth of the whole call).
class Int32Cells {
 public:
  Int32Cells() = default;
  explicit Int32Cells(std::size_t count) : bytes_(count * sizeof(std::int32_t)) {
    if (bytes_ > HEAP_BYTES) {
      data_ = static_cast<std::int32_t*>(allocate_zeroed_block(bytes_));
    } else {
      data_ = new std::int32_t[count];
    }
  }
  Int32Cells(Int32Cells&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  Int32Cells& operator=(Int32Cells&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  ~Int32Cells() {
    if (bytes_ > HEAP_BYTES) {
      release_zeroed_block(data_, bytes_);
    } else {
      delete[] data_;
    }
  }
  std::int32_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }
  std::int32_t& operator[](std::size_t k) const { return data_[k]; }

 private:
  static constexpr std::size_t HEAP_BYTES = std::size_t{32} << 20;
  std::int32_t* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// The costs as 32-bit integers N = cost 10^places (sign applied), made
// while surveying on the first row's grid; cells[k] is UNSCALED where the
// cost is forbidden or N not an int32.
struct Int32Guess {
  int places = -1;  // none made
  Int32Cells cells;
};

// The survey; for a matrix as wide as tall or wider whose first row lies on
// a decimal grid, also the copy on that grid, in the same pass (most such
// matrices keep the first row's grid, and one pass over the costs is then
// saved).
Survey survey(const CostView& view, Int32Guess& guess) {
  Survey s;
  CostSurvey pass;
  const std::size_t cells = static_cast<std::size_t>(view.rows) * view.columns;
  std::optional<int> first_places;
  if (!view.transposed()) {
    CostSurvey first;
    first.add(view.data, static_cast<std::size_t>(view.columns));
    first_places = first.places();
  }
  if (first_places) {
    guess.places = *first_places;
    guess.cells = Int32Cells(cells);
  }
  // A wide matrix's rows also find their least columns while in cache (of
  // the guessed copy, else of the costs): the solve's first scans.
  const bool wide = view.rows < view.columns;
  if (wide) {
    s.least_columns.resize(static_cast<std::size_t>(view.rows));
    s.least_columns_of = first_places ? Survey::Of::guess : Survey::Of::costs;
  }
  const double factor = first_places ? view.sign * POWERS_OF_10[guess.places] : 0.0;
  const auto survey_rows = [&](CostSurvey& part, int first, int last) {
    for (int i = first; i < last; i++) {
      const double* from = view.data + static_cast<std::size_t>(i) * view.columns;
      if (first_places) {
        std::int32_t* to = guess.cells.get() + static_cast<std::size_t>(i) * view.columns;
        part.add_scaled(from, static_cast<std::size_t>(view.columns), factor, to);
        if (wide) s.least_columns[i] = least_column(to, view.columns);
      } else {
        part.add(from, static_cast<std::size_t>(view.columns));
        if (wide) s.least_columns[i] = least_column(from, view.columns);
      }
    }
  };
  if (first_places) {
    // The grid and the copy keep a core busy: the rows' parts on both
    // cores where two are free. Other reals only stream through memory,
    // which one core does as fast.
    CostSurvey parts[ROW_PARTS];
    for_row_parts(view.rows, cells, [&](int part, int first, int last) {
      survey_rows(parts[part], first, last);
    });
    for (const CostSurvey& part : parts) pass.merge(part);
  } else {
    survey_rows(pass, 0, view.rows);
  }
  const bool minimise = view.sign > 0;
  if (pass.any_nan || (minimise ? pass.any_negative_infinity : pass.any_positive_infinity)) {
    s.status = AssignmentStatus::INVALID_ENTRY;  // NaN or the other infinity
    return s;
  }
  s.any_forbidden = minimise ? pass.any_positive_infinity : pass.any_negative_infinity;
  s.any_finite = pass.any_finite();
  s.least = minimise ? pass.least() : -pass.greatest();
  s.greatest = minimise ? pass.greatest() : -pass.least();
  s.places = pass.places();
  if (s.any_finite && std::max(-s.least, s.greatest) > LARGEST_COST) {
    s.status = AssignmentStatus::OUT_OF_RANGE;
  } else if (!s.any_finite) {
    s.status = AssignmentStatus::INFEASIBLE;  // every pair forbidden
  }
  return s;
}

// The working copy in the solver's orientation: every finite cost times
// factor (rounded to the integer it then is, when round), forbidden cells
// flagged and holding `placeholder` until priced.
// Its cells come from the heap, not from zeroed_blocks.h's fresh pages: on
// a virtual machine each fresh page faults expensively (20 ms for the 20 MB
// of 500 x 5000, more than the solve), while the heap hands the same pages
// to the next call of a size below malloc's mapping threshold (up to 32 MB).
struct WorkingCopy {
  std::unique_ptr<double[]> cells;
  std::vector<double*> rows;
  std::vector<bool> forbidden;  // n * m flags, row-major; empty when none is
  int n = 0;
  int m = 0;
  double* row(int i) { return rows[i]; }
};

WorkingCopy copy_oriented(const CostView& view, double factor, bool round, double placeholder,
                          bool any_forbidden) {
  WorkingCopy out;
  const int n = out.n = view.n();
  const int m = out.m = view.m();
  out.cells.reset(new double[static_cast<std::size_t>(n) * m]);
  out.rows.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) out.rows[i] = out.cells.get() + static_cast<std::size_t>(i) * m;
  if (any_forbidden) out.forbidden.assign(static_cast<std::size_t>(n) * m, false);
  const double scale = view.sign * factor;
  const auto put = [&](double x, int i, int j) {
    if (x == view.sign * HUGE_VAL) {
      out.forbidden[static_cast<std::size_t>(i) * m + j] = true;
      out.rows[i][j] = placeholder;
    } else {
      const double y = x * scale;
      out.rows[i][j] = round ? nearest_integer(y) : y;
    }
  };
  if (!view.transposed()) {
    for (int i = 0; i < n; i++) {
      const double* from = view.data + static_cast<std::size_t>(i) * m;
      for (int j = 0; j < m; j++) put(from[j], i, j);
    }
    return out;
  }
  // Tiles of 32 x 32 keep both the read and the written lines in cache.
  constexpr int TILE = 32;
  for (int i0 = 0; i0 < view.rows; i0 += TILE) {
    for (int j0 = 0; j0 < view.columns; j0 += TILE) {
      for (int i = i0; i < std::min(i0 + TILE, view.rows); i++) {
        const double* from = view.data + static_cast<std::size_t>(i) * view.columns;
        for (int j = j0; j < std::min(j0 + TILE, view.columns); j++) put(from[j], j, i);
      }
    }
  }
  return out;
}

// Sets every forbidden cell of a row-major n x m array to big.
template <class T, class Row>
void price_forbidden(const std::vector<bool>& forbidden, int n, int m, T big, Row row) {
  if (forbidden.empty()) return;
  for (int i = 0; i < n; i++) {
    T* values = row(i);
    for (int j = 0; j < m; j++) {
      if (forbidden[static_cast<std::size_t>(i) * m + j]) values[j] = big;
    }
  }
}

template <class T>
std::vector<int> solved(AssignmentSolution<T> solution) {
  if (solution.status == SolveStatus::stopped) throw Stopped();
  return std::move(solution.column_of_row);
}

SolveControl control_for(const std::atomic<bool>* stop, int n, const int* least_columns = nullptr) {
  SolveControl control;
  control.stop = stop;
  control.least_columns = least_columns;
  choose_among_ties(control, n);  // tie_rule.h
  return control;
}

std::vector<int> solve_rows(const double* const* rows, int n, int m,
                            const std::atomic<bool>* stop, const int* least_columns = nullptr) {
  const SolveControl control = control_for(stop, n, least_columns);
  return solved(solve_assignment<double>(rows, n, m, control));
}

// The caller's own rows, when nothing in them needs changing (minimised,
// as wide as tall or wider, nothing forbidden); the survey's least columns
// of these very costs start the solve.
std::vector<int> solve_in_place(const CostView& view, const Survey& s,
                                const std::atomic<bool>* stop) {
  std::vector<const double*> rows(static_cast<std::size_t>(view.rows));
  for (int i = 0; i < view.rows; i++) rows[i] = view.data + static_cast<std::size_t>(i) * view.columns;
  const bool least_known = s.least_columns_of == Survey::Of::costs;
  return solve_rows(rows.data(), view.rows, view.columns, stop,
                    least_known ? s.least_columns.data() : nullptr);
}

// The column of each of the n rows (the solver's orientation) and the
// forbidden flags those columns are read against.
struct Solved {
  std::vector<int> column_of_row;
  std::vector<bool> forbidden;
  bool through_forbidden = false;  // read off the solve itself (32-bit integers)
};

Solved solve_int32(Int32Cells cells, int n, int m, bool any_forbidden,
                   std::int32_t forbidden, const int* least_columns,
                   const std::atomic<bool>* stop) {
  Solved out;
  const SolveControl control = control_for(stop, n, least_columns);
  out.column_of_row = solved(solve_assignment<std::int32_t>(cells.get(), n, m, control));
  for (int i = 0; i < n && any_forbidden; i++) {
    if (cells[static_cast<std::size_t>(i) * m + out.column_of_row[i]] == forbidden) {
      out.through_forbidden = true;
    }
  }
  return out;
}

// Integers, or decimals of k places, as N = cost 10^k in 32-bit integers
// (half the bytes of doubles for the path searches to read), M included
// (Route::int32: all within LARGEST_INT32_COST). A forbidden cell holds M,
// which no finite cost reaches, so the optimum tells infeasibility itself.
Solved solve_in_int32(const CostView& view, const Survey& s, int places, Int32Guess& guess,
                      const std::atomic<bool>* stop) {
  const double factor = POWERS_OF_10[places];
  const double least = nearest_integer(s.least * factor);
  const double greatest = nearest_integer(s.greatest * factor);
  const double big = s.any_forbidden ? forbidden_price<double>(view.n(), least, greatest) : 0.0;
  const int n = view.n();
  const int m = view.m();
  const std::int32_t forbidden = static_cast<std::int32_t>(big);
  const std::size_t count = static_cast<std::size_t>(n) * m;
  if (guess.places == places) {
    // Every finite N fits, so UNSCALED marks the forbidden cells alone.
    if (s.any_forbidden) replace_int32(guess.cells.get(), count, UNSCALED, forbidden);
    const bool least_known = s.least_columns_of == Survey::Of::guess && !s.any_forbidden;
    return solve_int32(std::move(guess.cells), n, m, s.any_forbidden, forbidden,
                       least_known ? s.least_columns.data() : nullptr, stop);
  }
  Int32Cells cells = std::move(guess.cells);
  if (!cells) cells = Int32Cells(count);
  const double scale = view.sign * factor;
  if (!view.transposed()) {
    scale_to_int32(view.data, static_cast<std::size_t>(n) * m, scale, forbidden, cells.get());
  } else {
    constexpr int TILE = 32;  // both the read and the written lines stay in cache
    for (int i0 = 0; i0 < view.rows; i0 += TILE) {
      for (int j0 = 0; j0 < view.columns; j0 += TILE) {
        for (int i = i0; i < std::min(i0 + TILE, view.rows); i++) {
          const double* from = view.data + static_cast<std::size_t>(i) * view.columns;
          for (int j = j0; j < std::min(j0 + TILE, view.columns); j++) {
            scale_to_int32(from + j, 1, scale, forbidden, cells.get() + static_cast<std::size_t>(j) * m + i);
          }
        }
      }
    }
  }
  return solve_int32(std::move(cells), n, m, s.any_forbidden, forbidden, nullptr, stop);
}

// Integers, or decimals of k places, as N = cost 10^k held exactly in
// doubles, M included (Route::grid_in_doubles: all within
// INTEGERS_EXACT_IN_DOUBLES).
Solved solve_on_decimal_grid(const CostView& view, const Survey& s, int places,
                             const std::atomic<bool>* stop) {
  const double factor = POWERS_OF_10[places];
  const double least = nearest_integer(s.least * factor);
  const double greatest = nearest_integer(s.greatest * factor);
  const double big = forbidden_price<double>(view.n(), least, greatest);
  if (places == 0 && view.sign > 0 && !view.transposed() && !s.any_forbidden) {
    return Solved{solve_in_place(view, s, stop), {}};
  }
  WorkingCopy copy = copy_oriented(view, factor, places > 0, least, s.any_forbidden);
  price_forbidden(copy.forbidden, copy.n, copy.m, big, [&](int i) { return copy.row(i); });
  return Solved{solve_rows(copy.rows.data(), copy.n, copy.m, stop), std::move(copy.forbidden)};
}

// Integers and decimals too wide for doubles, scaled to 64-bit integers
// with room for M within the solver's bound (exact_limits.h:
// X * sum_factor(n) <= 2^62); nullopt beyond.
std::optional<Solved> solve_scaled(const WorkingCopy& copy, const std::atomic<bool>* stop) {
  const int n = copy.n;
  const int m = copy.m;
  std::optional<ScaledCosts> scaled;
  {
    Matrix<double> costs;  // the scaling's own input form, held only while it reads
    costs.resize(n, m);
    for (int i = 0; i < n; i++) std::copy(copy.rows[i], copy.rows[i] + m, costs.m_matrix[i]);
    scaled = scale_to_integers(costs, Width::int64);
  }
  if (!scaled) return std::nullopt;
  if (!copy.forbidden.empty()) {
    const auto extremes = std::minmax_element(scaled->values64.begin(), scaled->values64.end());
    const __int128 least = *extremes.first;
    const __int128 greatest = *extremes.second;
    const __int128 big = forbidden_price<__int128>(n, least, greatest);
    if (std::max({big, -least, greatest}) * sum_factor(n) >
        (static_cast<__int128>(1) << INT64_SUM_BITS)) {
      return std::nullopt;
    }
    price_forbidden(copy.forbidden, n, m, static_cast<std::int64_t>(big), [&](int i) {
      return scaled->values64.data() + static_cast<std::size_t>(i) * m;
    });
  }
  return Solved{
      solved(solve_assignment<std::int64_t>(scaled->values64.data(), n, m, control_for(stop, n))),
      copy.forbidden};
}

// Any other finite costs, in doubles. M keeps a margin of 2 over the bound
// for the roundings of its own sum; when it would pass LARGEST_COST, every
// cost is first scaled down by a power of two (exact but for values so
// small that no sum with M can tell them apart).
Solved solve_in_doubles(WorkingCopy& copy, const Survey& s, const std::atomic<bool>* stop) {
  if (!copy.forbidden.empty()) {
    const auto big_for = [&](double least, double greatest) {
      return 2.0 * ((copy.n + 1.0) * (greatest - least) + std::fabs(greatest) + 1.0);
    };
    double big = big_for(s.least, s.greatest);
    if (!(big <= LARGEST_COST)) {
      const int shift = std::ilogb(big / LARGEST_COST) + 1;
      for (int i = 0; i < copy.n; i++) {
        for (int j = 0; j < copy.m; j++) copy.rows[i][j] = std::ldexp(copy.rows[i][j], -shift);
      }
      big = big_for(std::ldexp(s.least, -shift), std::ldexp(s.greatest, -shift));
    }
    price_forbidden(copy.forbidden, copy.n, copy.m, big, [&](int i) { return copy.row(i); });
  }
  return Solved{solve_rows(copy.rows.data(), copy.n, copy.m, stop), std::move(copy.forbidden)};
}

// Whether the costs might scale to 64-bit integers, judged on the caller's
// first row alone: a part of the cells never needs a larger scale or a
// larger magnitude than the whole, nor a larger factor for the solver's
// bound (exact_costs.h), so a row that fails rules the matrix out.
bool might_scale(const CostView& view, double placeholder) {
  Matrix<double> row;
  row.resize(1, view.columns);
  for (int j = 0; j < view.columns; j++) {
    const double x = view.sign * view.data[j];
    row.m_matrix[0][j] = x - x == 0.0 ? x : placeholder;
  }
  return scale_to_integers(row, Width::int64).has_value();
}

// The caller's costs on each route: copied into the route's arithmetic,
// or read where they stand when nothing in them needs changing.
class CallerCosts {
 public:
  CallerCosts(const CostView& view, const Survey& s, Int32Guess& guess,
              const std::atomic<bool>* stop)
      : view_(view), s_(s), guess_(guess), stop_(stop) {}

  // The facts the route is planned on. Costs with no decimal grid take the
  // 64-bit scaling only when the caller's first row does.
  CostFacts facts() {
    CostFacts facts;
    facts.places = s_.places;
    facts.least = s_.least;
    facts.greatest = s_.greatest;
    facts.any_forbidden = s_.any_forbidden;
    facts.rows = view_.n();
    if (!s_.places) {
      guess_.cells = Int32Cells();  // no grid: not needed any more
      facts.scalable = might_scale(view_, s_.least);
    }
    return facts;
  }

  Solved in_int32() { return solve_in_int32(view_, s_, *s_.places, guess_, stop_); }

  Solved on_grid_in_doubles() {
    guess_.cells = Int32Cells();
    return solve_on_decimal_grid(view_, s_, *s_.places, stop_);
  }

  std::optional<Solved> in_int64() {
    guess_.cells = Int32Cells();
    copy_ = copy_oriented(view_, 1.0, false, s_.least, s_.any_forbidden);
    return solve_scaled(*copy_, stop_);
  }

  // Reals as they stand when the caller's array needs no change, else in
  // the copy (made already when the 64-bit scaling refused the costs).
  Solved in_doubles() {
    guess_.cells = Int32Cells();
    if (!copy_ && view_.sign > 0 && !view_.transposed() && !s_.any_forbidden) {
      return Solved{solve_in_place(view_, s_, stop_), {}};
    }
    if (!copy_) copy_ = copy_oriented(view_, 1.0, false, s_.least, s_.any_forbidden);
    return solve_in_doubles(*copy_, s_, stop_);
  }

 private:
  const CostView& view_;
  const Survey& s_;
  Int32Guess& guess_;
  const std::atomic<bool>* stop_;
  std::optional<WorkingCopy> copy_;
};

}  // namespace

LinearAssignment dense_solve(const double* costs, int rows, int columns, bool maximize,
                             const std::atomic<bool>* stop) {
  LinearAssignment result;
  const CostView view{costs, rows, columns, maximize ? -1.0 : 1.0};
  Int32Guess guess;
  const Survey s = survey(view, guess);
  if (s.status != AssignmentStatus::OPTIMAL) {
    result.status = s.status;
    return result;
  }
  CallerCosts caller(view, s, guess, stop);
  const Solved solution = solve_on_route(plan_route(caller.facts(), Holding::copy), caller);
  const int n = view.n();
  const int m = view.m();
  if (solution.through_forbidden) {
    result.status = AssignmentStatus::INFEASIBLE;
    return result;
  }
  for (int i = 0; i < n && !solution.forbidden.empty(); i++) {
    if (solution.forbidden[static_cast<std::size_t>(i) * m + solution.column_of_row[i]]) {
      result.status = AssignmentStatus::INFEASIBLE;
      return result;
    }
  }
  result.rows.reserve(static_cast<std::size_t>(n));
  result.columns.reserve(static_cast<std::size_t>(n));
  if (!view.transposed()) {
    for (int i = 0; i < n; i++) result.rows.push_back(i);
    result.columns = solution.column_of_row;
    return result;
  }
  // Solved with the columns as rows: list the pairs by the caller's rows.
  std::vector<int> column_of(static_cast<std::size_t>(rows), -1);
  for (int j = 0; j < n; j++) column_of[solution.column_of_row[j]] = j;
  for (int i = 0; i < rows; i++) {
    if (column_of[i] < 0) continue;
    result.rows.push_back(i);
    result.columns.push_back(column_of[i]);
  }
  return result;
}

}  // namespace coopt
