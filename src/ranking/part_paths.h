// One shortest augmenting path inside a part of the partition, from the
// duals the part inherits: the search that turns a parent's optimal
// assignment into its child's (best_assignments.cpp).
//
// The state is an assignment of the part's rows with duals in the form
//   r(i, j) = c(i, j) - u_i - v_j >= 0  on every allowed cell,
//   r(i, x_i) == 0                      on every held cell (u_i is so defined),
//   v_j <= w in every column, v_j == w in every column no row holds,
// which certifies a least-cost assignment when no row is free (w plays the
// part of the 0 of shortest_path_solver.h: every assignment of the part
// costs at least sum(u) + sum(v) - (columns - rows) w).
// The search reads it as a square problem in which columns - rows idle rows
// of cost 0 (dual -w) hold the unheld columns; they are all alike, so one
// node Z stands for them: reached from the first unheld column finished,
// at its distance, it offers every column k at w - v_k more.
//
// augment(start, target) frees nothing itself: the caller has left start
// without a column and target without a row. With target >= 0 (a child of
// the partition: target is the column the start row was forbidden) the
// path ends at target, possibly through Z (some row then leaves its column
// unheld and another unheld column is taken). With target < 0 (a part
// solved from scratch, every column at v = w = 0) it ends at the first
// unheld column reached, and Z is never used. Either way the path has the
// least length in reduced costs, and the duals are updated so that the
// form above holds again with the start row placed: in a child, the new
// cost is the parent's plus that length (exactly).
//
// Only binary +, -, < and == of T are used (and copies), and nothing is formed beyond sums
// of a few costs and duals: the bounds of shortest_path_solver.h carry
// over (each path moves duals by less than the range of the costs).
// Ties between columns at equal distance go to the target (it ends the
// search), then to the lowest column: the path depends on the costs alone.
//
// With a limit, the search gives up as soon as the next column to finish
// lies beyond it: every column not yet finished, the target included, is
// at least that far (reduced costs are >= 0), so that distance is a lower
// bound on the path's length, and the state is left as it was.
#ifndef COOPT_PART_PATHS_H
#define COOPT_PART_PATHS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "nearest_double.h"
#include "part_constraints.h"
#include "path_shadow.h"

namespace coopt {

template <class T>
struct PartState {
  std::vector<int> column_of_row;  // -1 for the free start row
  std::vector<int> row_of_column;  // -1 for unheld columns
  std::vector<T> v;
  T w{};
};

// What a search reads of a state: it changes nothing until the path is
// applied, so that a search that gives up needs no copy of the state.
template <class T>
struct PartView {
  const int* row_of_column;
  const T* v;
  T w;
  // Names the duals v for as long as they stay unchanged (the popped part
  // they are the duals of), so that their shadows are made once for all its
  // children; -1: unnamed, made afresh.
  long long duals_name = -1;
};

template <class T>
class PartPaths {
 public:
  // shadowed_from_columns: on 128-bit costs, the searches are shadowed
  // (path_shadow.h) when the matrix has at least this many columns.
  PartPaths(const T* costs, int rows, int columns, int shadowed_from_columns = 0)
      : c_(costs),
        rows_(rows),
        columns_(columns),
        d_(static_cast<std::size_t>(columns)),
        pred_(static_cast<std::size_t>(columns)),
        reached_(static_cast<std::size_t>(columns)),
        blocked_(static_cast<std::size_t>(columns), 0),
        todo_(static_cast<std::size_t>(columns)),
        finished_(static_cast<std::size_t>(columns)) {
    if constexpr (SHADOWED) {
      shadowed_ = columns >= shadowed_from_columns;
      if (!shadowed_) return;
      shadow_.reset(costs, rows, columns);
      row_offset_.resize(static_cast<std::size_t>(rows));
    }
  }

  // The shadows of the costs when the searches use them (else null), for
  // the bounds of a popped part's children to share (child_bounds.h).
  PathShadow* shadow() { return shadowed_ ? &shadow_ : nullptr; }

  // Columns finished over every search so far (the work of the searches).
  long long columns_finished() const { return columns_finished_; }

  enum class Placed { placed, no_assignment, beyond_limit };

  // Places start (free) by a shortest path; no_assignment when the part
  // holds none. length: the path's length in reduced costs, with u_start =
  // c(start, target) - v_target when target >= 0, else u_start = 0; with
  // beyond_limit (only when limit is given), a lower bound on it above
  // *limit. The state changes only when placed.
  Placed augment(PartState<T>& s, int start, int target, const PartConstraints& part, T& length,
                 const T* limit = nullptr) {
    const Placed placed =
        search({s.row_of_column.data(), s.v.data(), s.w}, start, target, part, length, limit);
    if (placed == Placed::placed) apply(s, start, target, part);
    return placed;
  }

  // augment in two steps: the search, which reads the state and leaves the
  // path in this object, and, when placed, the path applied to the same
  // state (the caller's copy of it, taken only then).
  Placed search(const PartView<T>& s, int start, int target, const PartConstraints& part,
                T& length, const T* limit = nullptr) {
    if constexpr (SHADOWED) {
      if (shadowed_) return search_shadowed(s, start, target, part, length, limit);
    }
    int remaining = 0;
    for (int j = 0; j < columns_; j++) {
      if (part.forced_column(j)) continue;
      todo_[remaining++] = j;
      reached_[j] = 0;
    }
    const T* cs = row(start);
    const T u_start = target >= 0 ? cs[target] - s.v[target] : T(std::int64_t{0});
    block_row(start, part);
    const T zero = T(std::int64_t{0});
    int at = scan(s, target, remaining, nullptr, start, cs, zero - u_start);
    bool z_reached = false;
    z_from_ = -1;
    int count = 0;
    for (;;) {
      if (at < 0) return Placed::no_assignment;
      const int j1 = todo_[at];
      if (limit != nullptr && *limit < d_[j1]) {
        columns_finished_ += count;
        length = d_[j1];
        return Placed::beyond_limit;
      }
      finished_[count++] = j1;
      remaining--;
      std::memmove(&todo_[at], &todo_[at + 1],
                   static_cast<std::size_t>(remaining - at) * sizeof(int));
      if (is_target(s, target, j1)) break;
      const T reached_at = d_[j1];
      const int i = s.row_of_column[j1];
      if (i >= 0) {
        // r(i, j1) == 0: row i offers column j at r(i, j) more.
        const T* ci = row(i);
        block_row(i, part);
        at = scan(s, target, remaining, &reached_at, i, ci, reached_at - (ci[j1] - s.v[j1]));
      } else if (!z_reached) {
        // Z, through the unheld column j1: column j at w - v_j more.
        z_reached = true;
        z_from_ = j1;
        stamp_++;  // Z may take every column
        at = scan(s, target, remaining, &reached_at, IDLE, nullptr, reached_at + s.w);
      } else {
        at = scan(s, target, remaining, &reached_at, IDLE, nullptr, zero, false);
      }
    }
    columns_finished_ += count;
    count_ = count;
    length = d_[finished_[count - 1]];
    return Placed::placed;
  }

  // The path of the last search, placed: the duals moved and the rows
  // flipped along it, in the state the search read (or a copy of it).
  void apply(PartState<T>& s, int start, int target, const PartConstraints& part) {
    const int end = finished_[count_ - 1];
    const T length = d_[end];
    for (int k = 0; k < count_ - 1; k++) {
      const int j = finished_[k];
      s.v[j] = s.v[j] + (d_[j] - length);
    }
    flip_path(s, start, end, z_from_);
    if (target >= 0 && rows_ < columns_) level_unheld(s, part);
  }

 private:
  static constexpr int IDLE = -2;  // pred_ of a column offered by Z
  static constexpr bool SHADOWED = std::is_same_v<T, __int128>;

  const T* row(int i) const {
    return c_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_);
  }

  static bool is_target(const PartView<T>& s, int target, int j) {
    return target >= 0 ? j == target : s.row_of_column[j] < 0;
  }

  void block_row(int i, const PartConstraints& part) {
    stamp_++;
    part.for_each_forbidden_in_row(i, [&](int j) { blocked_[j] = stamp_; });
  }

  // One pass over the unfinished columns: the row from (or IDLE for Z)
  // offers each column j it may take (not blocked_) the distance
  // costs[j] - v_j + offset, where costs is its row of the matrix, or null
  // for Z (which offers offset - v_j); nothing is offered when offers is
  // false. The pass picks the next column to finish: least distance, the
  // target first and then the lowest column among equals. Returns its place
  // in todo_, or -1 when no column is reached. floor, when set, is the
  // distance just finished, below which nothing lies: a target reached
  // there ends the pass at once. The arrays are read through locals, as the
  // compiler cannot tell that the writes to d_ leave them in place.
  int scan(const PartView<T>& s, int target, int remaining, const T* floor, int from,
           const T* costs, const T& offset, bool offers = true) {
    const int* todo = todo_.data();
    T* d = d_.data();
    int* pred = pred_.data();
    char* reached = reached_.data();
    const std::uint64_t* blocked = blocked_.data();
    const std::uint64_t stamp = stamp_;
    const T* v = s.v;
    int best = -1;
    bool best_is_target = false;
    const T* best_d = nullptr;  // d of the best column: no column is offered twice in a pass
    for (int k = 0; k < remaining; k++) {
      const int j = todo[k];
      if (offers && blocked[j] != stamp) {
        const T h = costs != nullptr ? costs[j] - v[j] + offset : offset - v[j];
        if (!reached[j] || h < d[j]) {
          d[j] = h;
          pred[j] = from;
          reached[j] = 1;
        }
      } else if (!reached[j]) {
        continue;
      }
      const T& dj = d[j];
      if (best >= 0 && !(dj < *best_d)) {
        if (best_is_target || !(dj == *best_d) || !is_target(s, target, j)) continue;
      }
      best = k;
      best_d = &dj;
      best_is_target = is_target(s, target, j);
      if (best_is_target && floor != nullptr && dj == *floor) break;
    }
    return best;
  }

  // search on the shadows of path_shadow.h: the same columns finished in
  // the same order (each chosen exactly among those its shadow cannot
  // rule out), each one's exact distance formed when it finishes.
  Placed search_shadowed(const PartView<T>& s, int start, int target, const PartConstraints& part,
                         T& length, const T* limit) {
    double* dd = shadow_.distances();
    shadow_.start(s.v, s.duals_name);
    for (int j = 0; j < columns_; j++) {
      dd[j] = part.forced_column(j) ? PathShadow::CLOSED : PathShadow::UNREACHED;
    }
    const T* cs = row(start);
    const T zero = T(std::int64_t{0});
    const T u_start = target >= 0 ? cs[target] - s.v[target] : zero;
    double least = offer_shadowed(s, start, zero - u_start, part);
    bool z_reached = false;
    z_from_ = -1;
    int count = 0;
    for (;;) {
      const int j1 = next_shadowed(s, target, least);
      if (j1 < 0) return Placed::no_assignment;
      if (limit != nullptr && *limit < d_[j1]) {
        columns_finished_ += count;
        length = d_[j1];
        return Placed::beyond_limit;
      }
      finished_[count++] = j1;
      dd[j1] = PathShadow::CLOSED;
      if (is_target(s, target, j1)) break;
      const T reached_at = d_[j1];
      const int i = s.row_of_column[j1];
      if (i >= 0) {
        const T* ci = row(i);
        least = offer_shadowed(s, i, reached_at - (ci[j1] - s.v[j1]), part);
      } else if (!z_reached) {
        z_reached = true;
        z_from_ = j1;
        least = offer_shadowed(s, IDLE, reached_at + s.w, part);
      } else {
        least = least_lane(dd, columns_);
      }
    }
    columns_finished_ += count;
    count_ = count;
    length = d_[finished_[count - 1]];
    return Placed::placed;
  }

  // Row from's offers (or Z's), offset the exact one: in lanes where the
  // shadows decide, then exactly where they cannot (the forbidden columns
  // closed meanwhile). Returns the least shadow of the open columns after
  // them (+inf when none is reached).
  double offer_shadowed(const PartView<T>& s, int from, const T& offset, const PartConstraints& part) {
    if (from >= 0) {
      row_offset_[from] = offset;
    } else {
      z_offset_ = offset;
    }
    double* dd = shadow_.distances();
    double* pred = shadow_.predecessors();
    const double* vd = shadow_.duals();
    const double od = nearest_double(offset);
    const double* cd = shadow_.row(from >= 0 ? from : -1, od);
    const double band = 2 * shadow_.margin();
    closed_.clear();
    if (from >= 0) {
      part.for_each_forbidden_in_row(from, [&](int j) {
        closed_.push_back({j, dd[j]});
        dd[j] = PathShadow::CLOSED;
      });
    }
    double least = PathShadow::UNREACHED;
    if (offer_lanes(cd, vd, dd, pred, columns_, od, band, from, &least)) {
      const T* costs = from >= 0 ? row(from) : nullptr;
      for (int j = 0; j < columns_; j++) {
        const double hd = (cd[j] - vd[j]) + od;
        if (hd < dd[j] - band || !(hd <= dd[j] + band)) continue;  // decided (or closed)
        const T h = costs != nullptr ? costs[j] - s.v[j] + offset : offset - s.v[j];
        if (h < exact_distance(s, j)) {
          dd[j] = hd;
          pred[j] = from;
          least = std::min(least, hd);
        }
      }
    }
    for (auto it = closed_.rbegin(); it != closed_.rend(); ++it) {
      dd[it->first] = it->second;
      if (it->second < least) least = it->second;  // NaN (finished) stays out
    }
    return least;
  }

  // A reached column's exact distance: its predecessor's offer.
  T exact_distance(const PartView<T>& s, int j) const {
    const int p = static_cast<int>(shadow_.predecessors()[j]);
    return p >= 0 ? row(p)[j] - s.v[j] + row_offset_[p] : z_offset_ - s.v[j];
  }

  // The next column to finish, as scan picks it (least exact distance, the
  // target first, then the lowest column), among the columns whose shadow
  // lies within 2E of the least (least: the least shadow of the open
  // columns); its d_ and pred_ set. -1 when no open column is reached.
  int next_shadowed(const PartView<T>& s, int target, double least) {
    const double* dd = shadow_.distances();
    if (!(least < PathShadow::UNREACHED)) return -1;
    const double ceiling = least + 2 * shadow_.margin();
    int best = -1;
    bool best_is_target = false;
    T best_d{};
    int* within = todo_.data();  // the exact scan's list, unused by this search
    const int found = all_within(dd, columns_, ceiling, within);
    for (int q = 0; q < found; q++) {
      const int j = within[q];
      const T dj = exact_distance(s, j);
      if (best >= 0 && !(dj < best_d)) {
        if (best_is_target || !(dj == best_d) || !is_target(s, target, j)) continue;
      }
      best = j;
      best_d = dj;
      best_is_target = is_target(s, target, j);
    }
    d_[best] = best_d;
    pred_[best] = static_cast<int>(shadow_.predecessors()[best]);
    return best;
  }

  // Along the path back from end: each row takes the column it reached;
  // a column Z offered is left unheld, and the path goes on from z_from.
  void flip_path(PartState<T>& s, int start, int end, int z_from) {
    int j = end;
    for (;;) {
      const int i = pred_[j];
      if (i == IDLE) {
        s.row_of_column[j] = -1;
        j = z_from;
        continue;
      }
      s.row_of_column[j] = i;
      const int previous = s.column_of_row[i];
      s.column_of_row[i] = j;
      if (i == start) break;
      j = previous;
    }
  }

  // The idle rows' duals differ after a path through Z; every column is at
  // most the least of the unheld ones, so raising none and lowering the
  // unheld ones to it restores v_j == w on them.
  void level_unheld(PartState<T>& s, const PartConstraints& part) {
    bool any = false;
    T least{};
    for (int j = 0; j < columns_; j++) {
      if (s.row_of_column[j] >= 0 || part.forced_column(j)) continue;
      if (!any || s.v[j] < least) least = s.v[j];
      any = true;
    }
    if (!any) return;
    s.w = least;
    for (int j = 0; j < columns_; j++) {
      if (s.row_of_column[j] < 0 && !part.forced_column(j)) s.v[j] = least;
    }
  }

  const T* c_;
  const int rows_;
  const int columns_;
  std::vector<T> d_;
  std::vector<int> pred_;
  std::vector<char> reached_;
  std::vector<std::uint64_t> blocked_;  // == stamp_: forbidden to the row being relaxed
  std::uint64_t stamp_ = 0;
  std::vector<int> todo_;      // unfinished allowed columns, ascending
  std::vector<int> finished_;  // in the order finished
  int count_ = 0;              // columns the last search finished
  int z_from_ = -1;            // the unheld column through which it reached Z
  long long columns_finished_ = 0;
  // The shadowed search's: the shadows, each row's offset (the exact
  // distance of a column is its predecessor's offer, formed again from
  // these when a comparison needs it), Z's, and the columns closed to the
  // row offering.
  PathShadow shadow_;
  bool shadowed_ = false;  // SHADOWED and wide enough
  std::vector<T> row_offset_;
  T z_offset_{};
  std::vector<std::pair<int, double>> closed_;
};

}  // namespace coopt

#endif
