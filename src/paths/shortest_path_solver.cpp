// Shortest augmenting paths over column prices v alone.
//
// Invariant between phases: every assigned row i sits on a least entry of
// its row of c - v, i.e. u_i = c(i, x_i) - v(x_i) = min_j c(i, j) - v(j).
// Prices only ever go down, and only on the column a row is being placed on
// (reduction phases) or on columns a shortest path search has finished with
// (augmentation); lowering other columns only raises c - v elsewhere in a
// row, so every assigned row stays on its least entry.
//
// Augmentation from a free row f is Dijkstra over the columns with
// distances d(j) = c(f, j) - v(j) to start with; finishing a column j held
// by row i relaxes every unfinished column k with
//   d(j) + (c(i, k) - v(k)) - (c(i, j) - v(j)),
// the reduced cost of (i, k) being >= 0 by the invariant. One pass over
// the row both relaxes and picks the next column to finish (an unheld one
// among equals, which ends the search at once); finished columns are
// marked in d itself, so the pass reads c, v and d in order, with no index
// list in between. The search ends at the first unheld column picked; each
// finished column j then gets v(j) += d(j) - dmin <= 0, which keeps the
// invariant and makes the path tight. Unheld columns are never finished, so
// their prices never move: with v = 0 at the start (problems with fewer
// rows than columns) they stay 0, and v <= 0 throughout.
//
// Doubles and 32-bit integers scan every column instead, with the vector
// kernels of path_scan.h: a finished column is marked in d and v alike (its
// price kept aside until the search ends), so no index list stands between
// the kernels and the rows; 32-bit costs halve the bytes each scan reads.
// Their initial phases read the rows with the same file's kernels (column
// minima, the two least of a row), which choose exactly as the loops here.
//
// Square problems start from the column minima (v(j) = min_i c(i, j)),
// which may be positive; the solve ends by shifting every v down and every
// u up by max v. A square problem has no unheld column at the end, so only
// v <= 0 is at stake there. The initial phases were chosen by measurement
// (bench/exact_engine_timer.cpp, n = 1000 and 2000): column reduction with
// reduction transfer halves the plain search with integers 0-99999 and
// reals [0, 1) and is about even with integers 0-99; two passes of
// augmenting row reduction, each held to 8 row scans per free row, halve it
// again with integers 0-99999 and reals [0, 1), but cost up to a third more
// with integers 0-99 (where ties leave most rows free anyway), so they run
// only when column reduction placed at least half the rows.
//
// Bounds, with X = max |c|: the reduction phases never take a price below
// -3X (a lowering that would is skipped, which is always allowed: it only
// speeds things up); column minima are within [-X, X]. An unheld column j0
// then bounds every assigned row, u_i <= c(i, j0) - v(j0) <= 4X, so
// v(x_i) = c(i, x_i) - u_i >= -5X; distances stay within [-2X, 6X] and
// every value formed within 16X.
#include "shortest_path_solver.h"

#include "path_scan.h"
#include "wide_integer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace coopt {

namespace {

template <class T>
T magnitude(T x) {
  return x < T(0) ? -x : x;
}

constexpr long SCANS_PER_FREE_ROW = 8;

// The value types whose searches scan every column with path_scan.h's
// vector kernels; the others keep a list of the unfinished columns.
template <class T>
constexpr bool scans_every_column = std::is_same_v<T, double> || std::is_same_v<T, std::int32_t>;

template <class T>
class Solver {
 public:
  Solver(const T* costs, const T* const* row_table, int rows, int columns,
         const SolveControl& control, const CostRows<T>* derived = nullptr)
      : c_(costs),
        row_table_(row_table),
        derived_(derived),
        rows_(rows),
        columns_(columns),
        control_(control),
        x_(static_cast<std::size_t>(rows), -1),
        y_(static_cast<std::size_t>(columns), -1),
        v_(static_cast<std::size_t>(columns), T(0)) {}

  AssignmentSolution<T> run(const std::vector<int>* start_columns = nullptr,
                            const std::vector<T>* start_prices = nullptr) {
    AssignmentSolution<T> out;
    std::vector<int> free_rows;
    if (!start(start_columns, start_prices, free_rows)) return stop(out);
    if (!augment_free_rows(free_rows)) return stop(out);
    return solution();
  }

 private:
  // Row i, valid until the next call for another row (a derived row is
  // formed in one buffer).
  const T* row(int i) const {
    if (row_table_ != nullptr) return row_table_[i];
    if (derived_ != nullptr) return derived_row(i);
    return c_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_);
  }
  // One cell, for the loops that read a cell or two of many rows.
  T cell(int i, int j) const { return derived_ != nullptr ? derived_->at(i, j, columns_) : row(i)[j]; }

  const T* derived_row(int i) const {
    if (derived_at_ != i) {
      derived_buffer_.resize(static_cast<std::size_t>(columns_));
      derived_->row(i, columns_, derived_buffer_.data());
      derived_at_ = i;
    }
    return derived_buffer_.data();
  }

  bool stopped() const {
    return control_.stop != nullptr && control_.stop->load(std::memory_order_relaxed);
  }

  AssignmentSolution<T> stop(AssignmentSolution<T>& out) {
    out.status = SolveStatus::stopped;
    out.column_of_row = std::move(x_);
    out.v = std::move(v_);
    out.u.assign(static_cast<std::size_t>(rows_), T(0));
    return out;
  }

  // The first columns and prices, by the first strategy that applies: a
  // start from elsewhere, the initial phases (square problems), the
  // caller's least columns (wide ones), else none. free_rows: the rows
  // left to augment. False when stopped.
  bool start(const std::vector<int>* start_columns, const std::vector<T>* start_prices,
             std::vector<int>& free_rows) {
    if (start_columns != nullptr && warm_start(*start_columns, *start_prices, free_rows)) {
      return true;  // only the rows the start leaves free are augmented
    }
    if (rows_ == columns_ && control_.initial_phases && rows_ > 0) {
      return start_from_column_minima(free_rows);
    }
    if (control_.least_columns != nullptr && rows_ < columns_) {
      start_on_least_columns(free_rows);
      return true;
    }
    for (int i = 0; i < rows_; i++) free_rows.push_back(i);
    return true;
  }

  // Column reduction, then up to two passes of augmenting row reduction.
  bool start_from_column_minima(std::vector<int>& free_rows) {
    free_rows = reduce_columns();
    // From the column minima on, prices only go down: c - v >= 0 in every
    // cell, so a free row's first unheld 0 ends its first scan.
    least_possible_ = T(0);
    // More than half the rows left free means the column minima sit on few
    // rows, i.e. ties abound; row reduction then mostly meets ties it
    // cannot place and only adds work (a fifth more at 2000 x 2000 with
    // integers 0-99).
    const bool reduce_rows = 2 * free_rows.size() <= static_cast<std::size_t>(rows_);
    for (int pass = 0; reduce_rows && pass < 2 && !free_rows.empty() && columns_ > 1; pass++) {
      if (stopped()) return false;
      augmenting_row_reduction(free_rows);
    }
    return true;
  }

  // Each row on the least column the caller found for it, unless an
  // earlier row holds that column.
  void start_on_least_columns(std::vector<int>& free_rows) {
    for (int i = 0; i < rows_; i++) {
      const int j = control_.least_columns[i];
      if (j >= 0 && j < columns_ && y_[j] < 0) {
        x_[i] = j;
        y_[j] = i;
      } else {
        free_rows.push_back(i);
      }
    }
  }

  // One search per free row, in order; false when stopped.
  bool augment_free_rows(const std::vector<int>& free_rows) {
    int assigned = rows_ - static_cast<int>(free_rows.size());
    if (control_.progress) control_.progress(assigned);
    if (free_rows.empty()) return true;  // (a wide start may place every row)
    d_.resize(static_cast<std::size_t>(columns_));
    pred_.resize(static_cast<std::size_t>(columns_));
    // A search finishes only held columns, each once: at most rows_.
    finished_.resize(static_cast<std::size_t>(rows_));
    finished_at_.resize(static_cast<std::size_t>(rows_));
    if constexpr (scans_every_column<T>) {
      saved_price_.resize(static_cast<std::size_t>(rows_));
    } else {
      todo_.resize(static_cast<std::size_t>(columns_));
    }
    for (const int f : free_rows) {
      if (stopped()) return false;
      if constexpr (scans_every_column<T>) {
        augment(f, EveryColumn(*this));
      } else {
        augment(f, UnfinishedList(*this));
      }
      assigned++;
      if (control_.progress) control_.progress(assigned);
    }
    return true;
  }

  // The certificate of the assignment found: a square problem's prices
  // shifted down to max v = 0, every u its row's least c - v.
  AssignmentSolution<T> solution() {
    AssignmentSolution<T> out;
    if (rows_ == columns_ && rows_ > 0) {
      const T shift = *std::max_element(v_.begin(), v_.end());
      for (T& vj : v_) vj -= shift;
    }
    out.u.resize(static_cast<std::size_t>(rows_));
    for (int i = 0; i < rows_; i++) out.u[i] = cell(i, x_[i]) - v_[x_[i]];
    out.column_of_row = std::move(x_);
    out.v = std::move(v_);
    return out;
  }

  // The largest |cost|.
  T largest_magnitude() const {
    T largest(0);
    for (int i = 0; i < rows_; i++) {
      const T* ci = row(i);
      for (int j = 0; j < columns_; j++) largest = std::max(largest, magnitude(ci[j]));
    }
    return largest;
  }

  // Row i's value at its own column x, and its least value elsewhere, of
  // c - v.
  void own_and_least_other(int i, int x, T& own, T& least_other) const {
    const T* ci = row(i);
    own = ci[x] - v_[x];
    least_other = own;  // a single column: nothing else to undercut it
    bool any = false;
    for (int j = 0; j < columns_; j++) {
      if (j == x) continue;
      const T h = ci[j] - v_[j];
      if (!any || h < least_other) least_other = h;
      any = true;
    }
  }

  // Takes prices and a column per row from elsewhere (a solve in doubles,
  // its prices rounded to the costs' scale); false, and nothing changed,
  // when they do not fit (sizes, or prices beyond the solver's bounds,
  // 5 X). A row keeps its column when no earlier row holds it; then
  // settle_start_rows puts every kept row on a least entry or frees it, and
  // for fewer rows than columns release_unheld_columns prices the unheld
  // columns 0. free_rows: the rows left, ascending.
  bool warm_start(const std::vector<int>& columns, const std::vector<T>& prices,
                  std::vector<int>& free_rows) {
    if (static_cast<int>(columns.size()) != rows_ || static_cast<int>(prices.size()) != columns_) {
      return false;
    }
    const T bound = 5 * largest_magnitude();
    for (const T& p : prices) {
      if (magnitude(p) > bound) return false;
    }
    const bool wide = rows_ < columns_;
    v_ = prices;
    // The certificate of a wide problem prices no column above 0.
    if (wide) {
      for (T& p : v_) p = std::min(p, T(0));
    }
    for (int i = 0; i < rows_; i++) {
      const int x = columns[i];
      if (x < 0 || x >= columns_ || y_[x] >= 0) continue;
      x_[i] = x;
      y_[x] = i;
    }
    settle_start_rows(wide ? T(0) : bound);
    if (wide) release_unheld_columns();
    for (int i = 0; i < rows_; i++) {
      if (x_[i] < 0) free_rows.push_back(i);
    }
    return true;
  }

  // A solve in doubles leaves many rows tied between two columns up to a
  // rounding, which exact arithmetic sees as a row a hair above its least
  // entry. Raising the price of its column by that deficit puts it back;
  // the rows whose value at that column then drops below their own are
  // looked at again, each row three times at most before it is freed (as
  // is a row whose raise would pass ceiling). Every deficit after the
  // first pass is at most the largest of that pass, D, so a column's price
  // rises by at most 3 D in all, and only rows within 3 D of their own
  // value at a column can ever be undercut by it: those are listed per
  // column, so a raise reads the few rows that watch its column instead of
  // the whole column.
  void settle_start_rows(const T& ceiling) {
    std::vector<T> own(static_cast<std::size_t>(rows_));
    std::vector<T> gap(static_cast<std::size_t>(rows_));  // least other - own
    std::vector<int> pending;
    T largest_deficit(0);
    for (int i = 0; i < rows_; i++) {
      if (x_[i] < 0) continue;
      T least_other;
      own_and_least_other(i, x_[i], own[i], least_other);
      gap[i] = least_other - own[i];
      if (gap[i] < T(0)) {
        pending.push_back(i);
        largest_deficit = std::max(largest_deficit, -gap[i]);
      }
    }
    if (pending.empty()) return;
    const T reach = 3 * largest_deficit;
    std::vector<std::vector<int>> watchers(static_cast<std::size_t>(columns_));
    for (int i = 0; i < rows_; i++) {
      if (x_[i] < 0 || gap[i] > reach) continue;
      const T* ci = row(i);
      for (int j = 0; j < columns_; j++) {
        if (j != x_[i] && ci[j] - v_[j] - own[i] <= reach) watchers[j].push_back(i);
      }
    }
    std::reverse(pending.begin(), pending.end());  // popped in ascending order
    std::vector<char> visits(static_cast<std::size_t>(rows_), 0);
    std::vector<T> raised(static_cast<std::size_t>(columns_), T(0));
    while (!pending.empty()) {
      const int i = pending.back();
      pending.pop_back();
      const int x = x_[i];
      if (x < 0) continue;
      T least_other;
      own_and_least_other(i, x, own[i], least_other);
      if (!(least_other < own[i])) continue;
      const T deficit = own[i] - least_other;
      raised[x] += deficit;
      if (++visits[i] > 3 || raised[x] > reach || v_[x] + deficit > ceiling) {
        x_[i] = -1;
        y_[x] = -1;
        continue;
      }
      v_[x] += deficit;
      own[i] = least_other;
      for (const int k : watchers[x]) {
        const int xk = x_[k];
        if (xk >= 0 && k != i && cell(k, x) - v_[x] < cell(k, xk) - v_[xk]) pending.push_back(k);
      }
    }
  }

  // Prices every unheld column 0, freeing each kept row that a column so
  // lowered in cost now undercuts (and so on, as their columns come free).
  void release_unheld_columns() {
    std::vector<int> repriced;
    for (int j = 0; j < columns_; j++) {
      if (y_[j] < 0 && v_[j] != T(0)) repriced.push_back(j);
    }
    while (!repriced.empty()) {
      const int j = repriced.back();
      repriced.pop_back();
      v_[j] = T(0);
      for (int i = 0; i < rows_; i++) {
        const int x = x_[i];
        if (x < 0 || !(cell(i, j) < cell(i, x) - v_[x])) continue;
        x_[i] = -1;
        y_[x] = -1;
        if (v_[x] != T(0)) repriced.push_back(x);
      }
    }
  }

  // The two least of row i of c - v (path_scan.h), columns_ >= 2.
  TwoLeast<T> two_least_of_row(int i) const {
    if constexpr (scans_every_column<T>) {
      return two_least(row(i), v_.data(), columns_);
    } else {
      return two_least_plain(row(i), v_.data(), columns_);
    }
  }

  // Column minima as prices; each row takes (one of) the columns it is the
  // least of, and a row holding exactly one lowers its column's price down
  // to its second least reduced cost. Returns the rows left free.
  std::vector<int> reduce_columns() {
    std::vector<int> least_row(static_cast<std::size_t>(columns_), 0);
    const T* first = row(0);
    std::copy(first, first + columns_, v_.begin());
    T highest = *std::max_element(first, first + columns_);
    for (int i = 1; i < rows_; i++) {
      const T* ci = row(i);
      T greatest;
      if constexpr (scans_every_column<T>) {
        greatest = lower_column_minima(ci, v_.data(), least_row.data(), i, columns_);
      } else {
        greatest = lower_column_minima_plain(ci, v_.data(), least_row.data(), i, columns_);
      }
      highest = std::max(highest, greatest);
    }
    const T lowest = *std::min_element(v_.begin(), v_.end());
    floor_ = -3 * std::max(magnitude(highest), magnitude(lowest));

    std::vector<int> matches(static_cast<std::size_t>(rows_), 0);
    for (int j = columns_ - 1; j >= 0; j--) {
      const int i = least_row[j];
      if (++matches[i] == 1) {
        x_[i] = j;
        y_[j] = i;
      } else if (v_[j] < v_[x_[i]]) {
        y_[x_[i]] = -1;
        x_[i] = j;
        y_[j] = i;
      }
    }

    std::vector<int> free_rows;
    for (int i = 0; i < rows_; i++) {
      if (matches[i] == 0) {
        free_rows.push_back(i);
        continue;
      }
      if (matches[i] != 1 || columns_ < 2) continue;
      const int j1 = x_[i];
      const TwoLeast<T> two = two_least_of_row(i);
      const T least = two.first == j1 ? two.next : two.least;  // elsewhere than j1
      const T lowered = cell(i, j1) - least;
      if (lowered >= floor_) v_[j1] = lowered;
    }
    return free_rows;
  }

  // One pass: each free row takes its least reduced column, lowering its
  // price to the second least so that a row it displaces is more likely to
  // settle elsewhere; on a tie it takes whichever of the two is free, and
  // stays free when neither is.
  void augmenting_row_reduction(std::vector<int>& free_rows) {
    const int previous = static_cast<int>(free_rows.size());
    int k = 0;
    int kept = 0;
    // Displaced rows are placed again at once, and with real costs such
    // chains run long (some 180 row scans per free row at n = 1000, slower
    // than the path search); a budget of row scans leaves the rest to the
    // path search.
    long budget = SCANS_PER_FREE_ROW * previous;
    while (k < previous) {
      if (budget-- == 0) {
        while (k < previous) free_rows[kept++] = free_rows[k++];
        break;
      }
      const int i = free_rows[k++];
      // The least and next reduced costs, in the order of (value, column).
      const TwoLeast<T> two = two_least_of_row(i);
      const T umin = two.least;
      const T usub = two.next;
      int j1 = two.first;
      const int j2 = two.second;
      int i0 = y_[j1];
      const bool strict = umin < usub;
      if (strict) {
        const T lowered = v_[j1] - (usub - umin);
        if (lowered >= floor_) {
          v_[j1] = lowered;
        } else if (i0 >= 0) {
          free_rows[kept++] = i;  // leave it to augmentation
          continue;
        }
      } else if (i0 >= 0) {
        // A tie: take the other least column if it is free. Displacing its
        // holder instead was measured to lengthen the later path searches
        // when ties abound (integers 0-99: half as much work again).
        j1 = j2;
        i0 = y_[j2];
        if (i0 >= 0) {
          free_rows[kept++] = i;
          continue;
        }
      }
      x_[i] = j1;
      y_[j1] = i;
      if (i0 >= 0) {  // only after a strict lowering: place it at once
        x_[i0] = -1;
        free_rows[--k] = i0;
      }
    }
    free_rows.resize(static_cast<std::size_t>(kept));
  }

  // What a column finished at distance finished_at adds to its price when
  // the search ends at dmin: finished_at - dmin, never above 0. Exact
  // distances never decrease as columns finish, so for the integer types
  // this is the difference itself; in doubles a reduced cost rounded a hair
  // below 0 can put the sink below a column finished before it, and the
  // difference would then raise that price above 0 (v_j <= 0 is part of
  // the certificate).
  static T price_drop(T finished_at, T dmin) {
    const T drop = finished_at - dmin;
    if constexpr (std::is_floating_point_v<T>) {
      return drop > T(0) ? T(0) : drop;
    } else {
      return drop;
    }
  }

  // The search from free row f (the file's header): Columns is the set a
  // scan visits, UnfinishedList or EveryColumn, with start(f, least)
  // (the first scan, from row f), finish(count, j) (column j, the count-th
  // finished, leaves the scans), relax(i, base, dmin, least) (the scan of
  // row i) and price_before(count, j) (j's price when the search began);
  // each scan returns the next column to finish, its distance in least.
  template <class Columns>
  void augment(int f, Columns columns) {
    const int* const y = y_.data();
    T least;
    int best = columns.start(f, least);
    int count = 0;
    while (y[best] >= 0) {
      const int j1 = best;
      const T dmin = least;
      const int i = y[j1];
      const T base = cell(i, j1) - v_[j1] - dmin;
      finished_[count] = j1;
      finished_at_[count] = dmin;
      columns.finish(count, j1);
      count++;
      best = columns.relax(i, base, dmin, least);
    }
    const T dmin = least;
    for (int k = 0; k < count; k++) {
      const int j = finished_[k];
      v_[j] = columns.price_before(k, j) + price_drop(finished_at_[k], dmin);
    }
    flip_path(f, best);
  }

  // The rows along the path to sink each take the column after them.
  void flip_path(int f, int sink) {
    int j = sink;
    for (;;) {
      const int i = pred_[j];
      y_[j] = i;
      std::swap(j, x_[i]);
      if (i == f) break;
    }
  }

  // The unfinished columns, ascending: a scan visits only them, in the
  // order of a scan over every column, so ties resolve alike; a finished
  // column leaves by a shift of the ones after it, and is marked in d.
  // Searches that finish most columns (Machol-Wien costs) then scan half
  // as many cells.
  class UnfinishedList {
   public:
    explicit UnfinishedList(Solver& solver) : s_(solver) {}

    int start(int f, T& least) {
      T* const d = s_.d_.data();
      int* const pred = s_.pred_.data();
      int* const todo = s_.todo_.data();
      const T* const v = s_.v_.data();
      const int* const y = s_.y_.data();
      const int n = s_.columns_;
      // The next column to finish: least d, the first unheld one among
      // equals (it ends the search; taking the first rather than any was
      // measured to halve the columns finished with integers 0-99).
      int best = -1;
      T best_d = none();
      const T* cf = s_.row(f);
      for (int j = 0; j < n; j++) {
        const T h = cf[j] - v[j];
        d[j] = h;
        pred[j] = f;
        todo[j] = j;
        if (h <= best_d && (h < best_d || (y[j] < 0 && y[best] >= 0))) {
          best = j;
          best_at_ = j;
          best_d = h;
        }
      }
      remaining_ = n;
      least = best_d;
      return best;
    }

    // j1: the column start() or relax() returned last.
    void finish(int, int j1) {
      int* const todo = s_.todo_.data();
      s_.d_[j1] = finished_mark();
      remaining_--;
      std::memmove(todo + best_at_, todo + best_at_ + 1,
                   static_cast<std::size_t>(remaining_ - best_at_) * sizeof(int));
    }

    int relax(int i, T base, T dmin, T& least) {
      T* const d = s_.d_.data();
      int* const pred = s_.pred_.data();
      const int* const todo = s_.todo_.data();
      const T* const v = s_.v_.data();
      const int* const y = s_.y_.data();
      const T* ci = s_.row(i);
      const int remaining = remaining_;
      int best = -1;
      int best_at = -1;
      T best_d = none();
      for (int k = 0; k < remaining; k++) {
        const int j = todo[k];
        T dj = d[j];
        const T h = ci[j] - v[j] - base;
        if (h < dj) {
          dj = h;
          d[j] = h;
          pred[j] = i;
          // No unfinished column lies below dmin: an unheld one reached at
          // dmin is where the search ends, the rest of the row can wait.
          if (h == dmin && y[j] < 0) {
            best = j;
            best_at = k;
            best_d = h;
            break;
          }
        }
        if (dj <= best_d && (dj < best_d || (y[j] < 0 && y[best] >= 0))) {
          best = j;
          best_at = k;
          best_d = dj;
        }
      }
      best_at_ = best_at;
      least = best_d;
      return best;
    }

    T price_before(int, int j) const { return s_.v_[j]; }

   private:
    static T none() { return -(finished_mark() + T(1)); }  // above every distance

    Solver& s_;
    int best_at_ = -1;  // the place in the list of the column to finish next
    int remaining_ = 0;
  };

  // Every column scanned by scan_row: a finished column carries ScanMarks'
  // marks in d and v (its price kept aside until the search ends), so the
  // vector kernels need no list of the unfinished ones.
  class EveryColumn {
   public:
    explicit EveryColumn(Solver& solver) : s_(solver) {}

    int start(int f, T& least) {
      T* const d = s_.d_.data();
      std::fill(d, d + s_.columns_, ScanMarks<T>::finished_distance);
      return scan_row(s_.row(f), s_.v_.data(), d, s_.pred_.data(), s_.y_.data(), s_.columns_,
                      T(0), f, s_.least_possible_, least);
    }

    void finish(int count, int j1) {
      s_.saved_price_[count] = s_.v_[j1];
      s_.d_[j1] = ScanMarks<T>::finished_distance;
      s_.v_[j1] = ScanMarks<T>::finished_price;
    }

    int relax(int i, T base, T dmin, T& least) {
      return scan_row(s_.row(i), s_.v_.data(), s_.d_.data(), s_.pred_.data(), s_.y_.data(),
                      s_.columns_, base, i, dmin, least);
    }

    T price_before(int count, int) const { return s_.saved_price_[count]; }

   private:
    Solver& s_;
  };

  static T least_possible_default() {
    if constexpr (scans_every_column<T>) {
      return ScanMarks<T>::no_least;
    } else {
      return T(0);  // unused
    }
  }

  // Below every distance the search forms (they stay within 16 X); its
  // negation less one is above them all.
  static T finished_mark() {
    if constexpr (std::is_floating_point_v<T>) {
      return -std::numeric_limits<T>::infinity();
    } else {
      return -2 * power_of_two<T>(value_bits<T>() - 1);
    }
  }

  const T* c_;
  const T* const* row_table_;  // rows apart from each other, when set
  const CostRows<T>* derived_;  // rows formed on demand, when set
  mutable std::vector<T> derived_buffer_;
  mutable int derived_at_ = -1;  // the row in derived_buffer_
  const int rows_;
  const int columns_;
  const SolveControl& control_;
  std::vector<int> x_;  // column of each row, -1 when free
  std::vector<int> y_;  // row of each column, -1 when unheld
  std::vector<T> v_;
  T floor_ = T(0);
  std::vector<T> d_;
  std::vector<int> pred_;
  std::vector<int> finished_;
  std::vector<int> todo_;
  std::vector<T> finished_at_;
  std::vector<T> saved_price_;  // finished columns' prices, in finished_'s order
  // A bound below every c - v, when one is known (else ScanMarks' no_least).
  T least_possible_ = least_possible_default();
};

}  // namespace

template <class T>
AssignmentSolution<T> solve_assignment(const T* costs, int rows, int columns, const SolveControl& control) {
  if (rows < 0 || columns < rows) {
    throw std::invalid_argument("solve_assignment needs 0 <= rows <= columns");
  }
  return Solver<T>(costs, nullptr, rows, columns, control).run();
}

template <class T>
AssignmentSolution<T> solve_assignment(const T* const* row_table, int rows, int columns,
                                       const SolveControl& control) {
  if (rows < 0 || columns < rows) {
    throw std::invalid_argument("solve_assignment needs 0 <= rows <= columns");
  }
  return Solver<T>(nullptr, row_table, rows, columns, control).run();
}

template <class T>
AssignmentSolution<T> solve_assignment_from(const T* costs, int rows, int columns,
                                            const std::vector<int>& start_columns,
                                            const std::vector<T>& start_prices,
                                            const SolveControl& control) {
  if (rows < 0 || columns < rows) {
    throw std::invalid_argument("solve_assignment needs 0 <= rows <= columns");
  }
  return Solver<T>(costs, nullptr, rows, columns, control).run(&start_columns, &start_prices);
}

template <class T>
AssignmentSolution<T> solve_assignment(const CostRows<T>& costs, int rows, int columns, const SolveControl& control) {
  if (costs.stored()) return solve_assignment(costs.table(), rows, columns, control);
  if (rows < 0 || columns < rows) {
    throw std::invalid_argument("solve_assignment needs 0 <= rows <= columns");
  }
  return Solver<T>(nullptr, nullptr, rows, columns, control, &costs).run();
}

template <class T>
AssignmentSolution<T> solve_assignment_from(const CostRows<T>& costs, int rows, int columns,
                                            const std::vector<int>& start_columns,
                                            const std::vector<T>& start_prices,
                                            const SolveControl& control) {
  if (costs.stored()) {
    return solve_assignment_from(costs.table(), rows, columns, start_columns, start_prices,
                                 control);
  }
  if (rows < 0 || columns < rows) {
    throw std::invalid_argument("solve_assignment needs 0 <= rows <= columns");
  }
  return Solver<T>(nullptr, nullptr, rows, columns, control, &costs).run(&start_columns, &start_prices);
}

#define COOPT_SOLVE_ASSIGNMENT(T)                                                             \
  template AssignmentSolution<T> solve_assignment(const T*, int, int, const SolveControl&); \
  template AssignmentSolution<T> solve_assignment(const T* const*, int, int, const SolveControl&); \
  template AssignmentSolution<T> solve_assignment_from(const T*, int, int, const std::vector<int>&, \
                                                       const std::vector<T>&, const SolveControl&); \
  template AssignmentSolution<T> solve_assignment(const CostRows<T>&, int, int, const SolveControl&); \
  template AssignmentSolution<T> solve_assignment_from(const CostRows<T>&, int, int, const std::vector<int>&, \
                                                       const std::vector<T>&, const SolveControl&);
COOPT_SOLVE_ASSIGNMENT(std::int32_t)
COOPT_SOLVE_ASSIGNMENT(std::int64_t)
COOPT_SOLVE_ASSIGNMENT(__int128)
COOPT_SOLVE_ASSIGNMENT(Int256)
COOPT_SOLVE_ASSIGNMENT(Int1024)
COOPT_SOLVE_ASSIGNMENT(Int3072)
COOPT_SOLVE_ASSIGNMENT(double)
#undef COOPT_SOLVE_ASSIGNMENT

}  // namespace coopt
