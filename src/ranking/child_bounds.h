// The lower bounds of the children of a popped part (best_assignments.cpp)
// and the order of its free rows, from its assignment and duals.
#ifndef COOPT_CHILD_BOUNDS_H
#define COOPT_CHILD_BOUNDS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "part_constraints.h"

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

  // column_of_row, v, w: the part's assignment and duals (part_paths.h),
  // which, with part, must outlive the use of this object for them.
  void reset(const std::vector<int>& column_of_row, const std::vector<T>& v, const T& w,
             const PartConstraints& part) {
    s_ = Duals{column_of_row.data(), v.data(), w};
    part_ = &part;
    u_.resize(static_cast<std::size_t>(rows_));
    excluded_row_.resize(static_cast<std::size_t>(rows_));
    excluded_column_.resize(static_cast<std::size_t>(columns_));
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
    std::vector<std::pair<std::optional<T>, int>>& keyed = keyed_;
    keyed.clear();
    for (const int r : order) keyed.push_back({increase(r), r});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (!a.first || !b.first) return !a.first && b.first;
      return *b.first < *a.first;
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

  // Least r(r, j) over the columns r may take instead of its own.
  bool least_leaving(int r, T& value) {
    const auto left_out = [&](int j) { return excluded_column_[j] != 0; };
    if (leaving_.scanned(r)) {
      const auto answer = leaving_.least(r, left_out, value);
      if (answer != LeastFew<T>::Answer::unknown) return answer == LeastFew<T>::Answer::found;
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
