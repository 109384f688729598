// The lower bounds of the children of a popped part (best_assignments.cpp)
// and the order of its free rows, from its assignment and duals.
#ifndef COOPT_CHILD_BOUNDS_H
#define COOPT_CHILD_BOUNDS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "nearest_double.h"
#include "part_constraints.h"
#include "path_shadow.h"

namespace coopt {

// The few least values of a scan, ascending (the earlier index first among
// equals), and the index of each; a scan keeps them so that a later query
// that leaves some indices out needs no scan while one of them remains.
template <class T>
class LeastFew {
 public:
  // Measured (bench/best_timer, uniform reals, in turn): 1 beats 2, 3 and
  // 4 from n = 50 to 1000 (300 x 300, k = 1000: 0.37 s with 1, 0.39 with
  // 2, 0.44 with 4): keeping more costs more offers in the scans than the
  // rescans it saves when rows are held.
  static constexpr int SIZE = 1;

  // Every list unscanned; the storage is kept from one use to the next.
  void reset(std::size_t lists) {
    count_.assign(lists, -1);
    index_.resize(lists * SIZE);
    value_.resize(lists * SIZE);
  }

  bool scanned(int list) const { return count_[list] >= 0; }
  // Whether offer(list, h, .) could change the list: scans test this inline
  // and offer only the few values that pass.
  bool takes(int list, const T& h) const {
    return count_[list] < SIZE || h < value_[static_cast<std::size_t>(list) * SIZE + SIZE - 1];
  }
  void clear(int list) { count_[list] = 0; }

  void offer(int list, const T& h, int index) {
    const std::size_t base = static_cast<std::size_t>(list) * SIZE;
    int& count = count_[list];
    if (count == SIZE && !(h < value_[base + SIZE - 1])) return;
    int q = count < SIZE ? count++ : SIZE - 1;
    for (; q > 0 && h < value_[base + q - 1]; q--) {
      value_[base + q] = value_[base + q - 1];
      index_[base + q] = index_[base + q - 1];
    }
    value_[base + q] = h;
    index_[base + q] = index;
  }

  // The least value whose index is not left out (left_out(index) true):
  // found, none (the scan saw fewer than SIZE and all are left out), or
  // unknown (a new scan is needed).
  enum class Answer { found, none, unknown };
  template <class LeftOut>
  Answer least(int list, LeftOut left_out, T& value) const {
    const std::size_t base = static_cast<std::size_t>(list) * SIZE;
    for (int q = 0; q < count_[list]; q++) {
      if (left_out(index_[base + q])) continue;
      value = value_[base + q];
      return Answer::found;
    }
    return count_[list] < SIZE ? Answer::none : Answer::unknown;
  }

 private:
  std::vector<int> count_;  // -1 before the list's first scan
  std::vector<int> index_;
  std::vector<T> value_;
};

// The lower bounds of a popped part's children, from its duals, and the
// order of its free rows. A child forbidding row r its column a and
// holding the rows before r in the order is solved by a path from r that
// leaves r by one allowed cell and reaches a by another (from a row other
// than r, or from an idle row at w - v_a): both reduced costs are >= 0, so
// their least values add up to a lower bound on the path's length. Each
// least value is kept with its column (or row), so that a held row calls
// for a new scan only of the lists that it emptied.
template <class T>
class ChildBounds {
 public:
  // One object serves every popped part in turn (reset), keeping its
  // storage.
  ChildBounds(const T* costs, int rows, int columns) : c_(costs), rows_(rows), columns_(columns) {}

  // The searches' shadows of the costs (path_shadow.h), on 128-bit costs
  // when they use them: the first scan of each part then runs on them too.
  void share(PathShadow* shadow) { shadow_ = shadow; }

  // column_of_row, v, w: the part's assignment and duals (part_paths.h),
  // which, with part, must outlive the use of this object for them;
  // duals_name: names v as PartView::duals_name does.
  void reset(const std::vector<int>& column_of_row, const std::vector<T>& v, const T& w,
             const PartConstraints& part, long long duals_name = -1) {
    s_ = Duals{column_of_row.data(), v.data(), w};
    duals_name_ = duals_name;
    part_ = &part;
    u_.resize(static_cast<std::size_t>(rows_));
    excluded_row_.resize(static_cast<std::size_t>(rows_));
    excluded_column_.resize(static_cast<std::size_t>(columns_));
    within_.resize(static_cast<std::size_t>(std::max(rows_, columns_)));
    leaving_.reset(static_cast<std::size_t>(rows_));
    entering_.reset(static_cast<std::size_t>(rows_));
    for (int i = 0; i < rows_; i++) {
      const int j = column_of_row[i];
      u_[i] = cell(i, j) - v[j];
      excluded_row_[i] = part.forced_row(i) ? 1 : 0;
    }
    for (int j = 0; j < columns_; j++) excluded_column_[j] = part.forced_column(j) ? 1 : 0;
  }

  // The free rows, ordered by the bound of their child with no row held,
  // the highest first (rows with no such child lead), or ascending.
  std::vector<int> partition_order(bool by_bound) {
    std::vector<int> order;
    for (int i = 0; i < rows_; i++) {
      if (!part_->forced_row(i)) order.push_back(i);
    }
    scan_all(order);
    if (!by_bound) return order;
    // Rows of equal keys keep their ascending order: the row decides ties,
    // so an unstable sort (which needs no buffer) gives the stable order.
    std::vector<std::pair<std::optional<T>, int>>& keyed = keyed_;
    keyed.clear();
    for (const int r : order) keyed.push_back({increase(r), r});
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (!a.first || !b.first) {
        if (!a.first && !b.first) return a.second < b.second;
        return !a.first;
      }
      if (*b.first < *a.first) return true;
      if (*a.first < *b.first) return false;
      return a.second < b.second;
    });
    for (std::size_t k = 0; k < keyed.size(); k++) order[k] = keyed[k].second;
    return order;
  }

  // The least increase of the total over r's child, given the rows held so
  // far; none when that child holds no assignment.
  std::optional<T> increase(int r) {
    T leave;
    if (!least_leaving(r, leave)) return std::nullopt;
    T enter;
    if (!least_entering(r, enter)) return std::nullopt;
    return leave + enter;
  }

  // r keeps its column in the children after it.
  void hold(int r) {
    excluded_row_[r] = 1;
    excluded_column_[s_.column_of_row[r]] = 1;
    if (shadow_ != nullptr) {
      leaving_mask_[s_.column_of_row[r]] = PathShadow::CLOSED;
      entering_offset_[r] = PathShadow::CLOSED;
    }
  }

 private:
  static constexpr int IDLE = -1;  // an idle row's index in entering_

  T cell(int i, int j) const {
    return c_[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_) +
              static_cast<std::size_t>(j)];
  }

  // Every free row's leaving list and every held column's entering list in
  // one pass over the free rows: each reduced cost is formed once and
  // offered to both (in the order the single scans below offer them).
  void scan_all(const std::vector<int>& free_rows) {
    if constexpr (std::is_same_v<T, __int128>) {
      if (shadow_ != nullptr) return scan_all_shadowed(free_rows);
    }
    std::vector<int>& holder = holder_;
    holder.assign(static_cast<std::size_t>(columns_), -1);
    for (const int i : free_rows) {
      holder[s_.column_of_row[i]] = i;
      leaving_.clear(i);
      entering_.clear(i);
      if (rows_ < columns_) {
        const int a = s_.column_of_row[i];
        entering_.offer(i, s_.w - s_.v[a], IDLE);
      }
    }
    const T* v = s_.v;
    std::vector<int>& stamp = stamp_;
    stamp.assign(static_cast<std::size_t>(columns_), -1);
    for (const int i : free_rows) {
      // Left out: forced columns, the row's own, its forbidden cells.
      part_->for_each_forbidden_in_row(i, [&](int j) { stamp[j] = i; });
      stamp[s_.column_of_row[i]] = i;
      const T* ci = c_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_);
      const T ui = u_[i];
      for (int j = 0; j < columns_; j++) {
        if (excluded_column_[j] || stamp[j] == i) continue;
        const T h = ci[j] - ui - v[j];
        if (leaving_.takes(i, h)) leaving_.offer(i, h, j);
        const int r = holder[j];
        if (r >= 0 && entering_.takes(r, h)) entering_.offer(r, h, i);
      }
    }
  }

  // scan_all on the shadows of path_shadow.h, to the same lists: each row's
  // offers to the entering lists run as a path's offers do (offer_lanes,
  // with the offset -u_i, then exactly where they are undecided), and its
  // leaving list is the exact least among the cells whose shadow lies
  // within 2E of the least one (the lowest column among equals). The bound
  // of path_shadow.h holds with u_i for the offset; an idle row's offer,
  // w - v_a, lies within u (|w| + |v_a|) of its shadow, inside E.
  void scan_all_shadowed(const std::vector<int>& free_rows) {
    static_assert(LeastFew<T>::SIZE == 1, "the shadowed scan keeps one value a list");
    PathShadow& shadow = *shadow_;
    shadow.start(s_.v, duals_name_);
    const double* vd = shadow.duals();
    const int n = columns_;
    const double closed = PathShadow::CLOSED;
    entering_shadow_.assign(static_cast<std::size_t>(n), closed);
    entering_row_.assign(static_cast<std::size_t>(n), IDLE);
    leaving_mask_.resize(static_cast<std::size_t>(n));
    leaving_shadow_.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; j++) leaving_mask_[j] = excluded_column_[j] ? closed : 0.0;
    prepare_entering_shadowed(vd);
    for (const int i : free_rows) {
      const int a = s_.column_of_row[i];
      entering_shadow_[a] = rows_ < columns_ ? nearest_double(s_.w - s_.v[a]) : PathShadow::UNREACHED;
    }
    for (const int i : free_rows) scan_row_shadowed(i, vd);
    for (const int r : free_rows) {
      const int a = s_.column_of_row[r];
      entering_.clear(r);
      if (entering_shadow_[a] < PathShadow::UNREACHED) entering_.offer(r, entering_value(a), entering_row(a));
    }
  }

  void scan_row_shadowed(int i, const double* vd) {
    const int n = columns_;
    const T offset = T(std::int64_t{0}) - u_[i];
    const double od = nearest_double(offset);
    const double* cd = shadow_->row(i, od);
    const double band = 2 * shadow_->margin();
    double* entering = entering_shadow_.data();
    double* mask = leaving_mask_.data();
    // Closed to row i: its own column and its forbidden cells.
    closed_.clear();
    const auto close = [&](int j) {
      closed_.push_back({j, {entering[j], mask[j]}});
      entering[j] = PathShadow::CLOSED;
      mask[j] = PathShadow::CLOSED;
    };
    close(s_.column_of_row[i]);
    part_->for_each_forbidden_in_row(i, close);
    double* leaving = leaving_shadow_.data();
    double least = PathShadow::UNREACHED;
    const bool undecided =
        offer_leave_lanes(cd, vd, entering, entering_row_.data(), n, od, band, i, mask, leaving, &least);
    pick_leaving(i, least, band);
    if (undecided) {
      for (int j = 0; j < n; j++) {
        const double hd = (cd[j] - vd[j]) + od;
        if (hd < entering[j] - band || !(hd <= entering[j] + band)) continue;  // decided (or closed)
        if (cell(i, j) - u_[i] - s_.v[j] < entering_value(j)) {
          entering[j] = hd;
          entering_row_[j] = i;
        }
      }
    }
    for (auto it = closed_.rbegin(); it != closed_.rend(); ++it) {
      entering[it->first] = it->second.first;
      mask[it->first] = it->second.second;
    }
  }

  // Row i's leaving list: the exact least of its cells whose shadow lies
  // within band of the least over the columns its mask leaves open (the
  // lowest column among equals), or none.
  void leave_shadowed(int i, const double* cd, double od, double band) {
    const int n = columns_;
    const double* vd = shadow_->duals();
    const double* mask = leaving_mask_.data();
    double* leaving = leaving_shadow_.data();
    for (int j = 0; j < n; j++) leaving[j] = ((cd[j] - vd[j]) + od) + mask[j];
    pick_leaving(i, least_lane(leaving, n), band);
  }

  // leave_shadowed once the row's leaving shadows are formed, least the
  // least of them.
  void pick_leaving(int i, double least, double band) {
    const int n = columns_;
    const double* leaving = leaving_shadow_.data();
    leaving_.clear(i);
    if (!(least < PathShadow::UNREACHED)) return;
    const double ceiling = least + band;
    const T* ci = c_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_);
    int best = -1;
    T best_h{};
    int* within = within_.data();
    const int found = all_within(leaving, n, ceiling, within);
    for (int q = 0; q < found; q++) {
      const int j = within[q];
      const T h = ci[j] - u_[i] - s_.v[j];
      if (best < 0 || h < best_h) {
        best = j;
        best_h = h;
      }
    }
    leaving_.offer(i, best_h, best);
  }

  // For the entering rescans down a column: each row's offset -u~_i (NaN
  // for the rows left out), the greatest |u~_i| and |v~_j|.
  void prepare_entering_shadowed(const double* vd) {
    entering_offset_.resize(static_cast<std::size_t>(rows_));
    entering_scratch_.resize(static_cast<std::size_t>(rows_));
    double u_max = 0.0;
    for (int i = 0; i < rows_; i++) {
      const double ud = nearest_double(u_[i]);
      u_max = std::max(u_max, ud < 0 ? -ud : ud);
      entering_offset_[i] = excluded_row_[i] ? PathShadow::CLOSED : -ud;
    }
    u_max_ = u_max;
    v_max_ = greatest_magnitude(vd, columns_);
  }

  // least_entering's scan on the shadows of column a's costs (the exact
  // scan's offers in its order: the idle row, then the rows ascending):
  // each row's offer c - u_i - v_a is shadowed as a path's offer is, with
  // the offset -u_i (path_shadow.h), so it lies within E = 2^-50 (the
  // column's greatest |c~| + the greatest |v~| + the greatest |u~|) of its
  // exact value; the rows whose shadow lies within 2E of the least are
  // offered exactly. r and the rows forbidden a are closed meanwhile.
  void rescan_entering_shadowed(int r) {
    const int a = s_.column_of_row[r];
    double* offset = entering_offset_.data();
    restore_mask_.clear();
    const auto close = [&](int i) {
      restore_mask_.push_back({i, offset[i]});
      offset[i] = PathShadow::CLOSED;
    };
    close(r);
    part_->for_each_forbidden_in_column(a, close);
    const double* ca = shadow_->column(a);
    const double va = shadow_->duals()[a];
    double* h = entering_scratch_.data();
    for (int i = 0; i < rows_; i++) h[i] = (ca[i] - va) + offset[i];
    for (auto it = restore_mask_.rbegin(); it != restore_mask_.rend(); ++it) offset[it->first] = it->second;
    entering_.clear(r);
    if (rows_ < columns_) entering_.offer(r, s_.w - s_.v[a], IDLE);
    const double least = least_lane(h, rows_);
    if (!(least < PathShadow::UNREACHED)) return;
    const double ceiling = least + 2 * 0x1p-50 * (shadow_->column_greatest(a) + v_max_ + u_max_);
    int* within = within_.data();
    const int found = all_within(h, rows_, ceiling, within);
    for (int q = 0; q < found; q++) {
      const int i = within[q];
      const T exact = cell(i, a) - u_[i] - s_.v[a];
      if (entering_.takes(r, exact)) entering_.offer(r, exact, i);
    }
  }

  // least_leaving's scan on the shadows: the row's own column and its
  // forbidden cells closed in the mask meanwhile (the held ones are).
  void rescan_leaving_shadowed(int r) {
    double* mask = leaving_mask_.data();
    restore_mask_.clear();
    const auto close = [&](int j) {
      restore_mask_.push_back({j, mask[j]});
      mask[j] = PathShadow::CLOSED;
    };
    close(s_.column_of_row[r]);
    part_->for_each_forbidden_in_row(r, close);
    const double od = nearest_double(T(std::int64_t{0}) - u_[r]);
    const double* cd = shadow_->row(r, od);
    leave_shadowed(r, cd, od, 2 * shadow_->margin());
    for (auto it = restore_mask_.rbegin(); it != restore_mask_.rend(); ++it) mask[it->first] = it->second;
  }

  int entering_row(int j) const { return static_cast<int>(entering_row_[j]); }
  // The exact value of column j's entering list so far.
  T entering_value(int j) const {
    const int p = entering_row(j);
    return p == IDLE ? s_.w - s_.v[j] : cell(p, j) - u_[p] - s_.v[j];
  }

  // Least r(r, j) over the columns r may take instead of its own.
  bool least_leaving(int r, T& value) {
    const auto left_out = [&](int j) { return excluded_column_[j] != 0; };
    if (leaving_.scanned(r)) {
      const auto answer = leaving_.least(r, left_out, value);
      if (answer != LeastFew<T>::Answer::unknown) return answer == LeastFew<T>::Answer::found;
    }
    if constexpr (std::is_same_v<T, __int128>) {
      if (shadow_ != nullptr) {
        rescan_leaving_shadowed(r);
        return leaving_.least(r, left_out, value) == LeastFew<T>::Answer::found;
      }
    }
    // The row's own column and its forbidden cells are left out as the
    // forced and held columns are, so that the scan tests one flag a cell.
    const int a = s_.column_of_row[r];
    restore_.clear();
    const auto leave_out = [&](int j) {
      restore_.push_back({j, excluded_column_[j]});
      excluded_column_[j] = 1;
    };
    leave_out(a);
    part_->for_each_forbidden_in_row(r, leave_out);
    leaving_.clear(r);
    const T* cr = c_ + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_);
    const T* v = s_.v;
    const char* excluded = excluded_column_.data();
    const T ur = u_[r];
    for (int j = 0; j < columns_; j++) {
      if (excluded[j]) continue;
      const T h = cr[j] - ur - v[j];
      if (leaving_.takes(r, h)) leaving_.offer(r, h, j);
    }
    for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) {
      excluded_column_[it->first] = it->second;
    }
    return leaving_.least(r, left_out, value) == LeastFew<T>::Answer::found;
  }

  // Least reduced cost with which another row, or an idle one, takes r's
  // column.
  bool least_entering(int r, T& value) {
    const auto left_out = [&](int i) { return i != IDLE && excluded_row_[i] != 0; };
    if (entering_.scanned(r)) {
      const auto answer = entering_.least(r, left_out, value);
      if (answer != LeastFew<T>::Answer::unknown) return answer == LeastFew<T>::Answer::found;
    }
    if constexpr (std::is_same_v<T, __int128>) {
      if (shadow_ != nullptr) {
        rescan_entering_shadowed(r);
        return entering_.least(r, left_out, value) == LeastFew<T>::Answer::found;
      }
    }
    const int a = s_.column_of_row[r];
    restore_.clear();
    const auto leave_out = [&](int i) {
      restore_.push_back({i, excluded_row_[i]});
      excluded_row_[i] = 1;
    };
    leave_out(r);
    part_->for_each_forbidden_in_column(a, leave_out);
    entering_.clear(r);
    const T va = s_.v[a];
    if (rows_ < columns_) entering_.offer(r, s_.w - va, IDLE);
    const char* excluded = excluded_row_.data();
    for (int i = 0; i < rows_; i++) {
      if (excluded[i]) continue;
      const T h = cell(i, a) - u_[i] - va;
      if (entering_.takes(r, h)) entering_.offer(r, h, i);
    }
    for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) {
      excluded_row_[it->first] = it->second;
    }
    return entering_.least(r, left_out, value) == LeastFew<T>::Answer::found;
  }

  const T* c_;
  const int rows_;
  const int columns_;
  struct Duals {
    const int* column_of_row = nullptr;
    const T* v = nullptr;
    T w{};
  };
  Duals s_;
  const PartConstraints* part_ = nullptr;
  PathShadow* shadow_ = nullptr;
  long long duals_name_ = -1;
  // scan_all_shadowed's: by column, the entering list's shadow and its row
  // (IDLE as -1), the leaving mask (0, or NaN where excluded), one row's
  // leaving shadows, and the cells closed to the row scanned.
  std::vector<double> entering_shadow_;
  std::vector<double> entering_row_;
  std::vector<double> leaving_mask_;
  std::vector<double> leaving_shadow_;
  std::vector<std::pair<int, std::pair<double, double>>> closed_;
  std::vector<std::pair<int, double>> restore_mask_;
  // The entering rescans': by row, -u~ (NaN where left out) and the
  // shadows of one column's offers; the greatest |u~| and |v~|.
  std::vector<int> within_;  // the shadows within the band of the least, for the exact picks
  std::vector<double> entering_offset_;
  std::vector<double> entering_scratch_;
  double u_max_ = 0.0;
  double v_max_ = 0.0;
  std::vector<T> u_;
  std::vector<char> excluded_row_;     // forced or held rows
  std::vector<char> excluded_column_;  // their columns
  LeastFew<T> leaving_;                // per row: its least cells
  LeastFew<T> entering_;               // per row: the least cells of its column
  std::vector<std::pair<int, char>> restore_;
  // Scratch of partition_order and scan_all.
  std::vector<std::pair<std::optional<T>, int>> keyed_;
  std::vector<int> holder_;
  std::vector<int> stamp_;
};

}  // namespace coopt

#endif
