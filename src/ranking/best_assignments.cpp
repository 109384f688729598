// The partition search of best_assignments.h. A part is a node: its parent
// (a part already popped, whose assignment and order it splits), how many
// rows of the parent's order it holds, and the row it forbids its parent's
// column. Solutions (assignment and duals) are kept for the parts in the
// queue and for the parts popped, whose children still refer to them.
//
// Queue order: the key (a lower bound for a part not yet solved, its exact
// total once solved), then the later stage first (a solved part at a key
// cannot be beaten by an unsolved one whose bound is that key), then the
// order of creation. Every tie is thus broken by the costs alone.
#include "best_assignments.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <limits>
#include <queue>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "child_bounds.h"
#include "part_constraints.h"
#include "part_paths.h"

namespace coopt {
namespace {

template <class T>
T zero() {
  return T(std::int64_t{0});
}

template <class T>
struct PartSolution {
  // A part waiting in the queue keeps only what differs from its parent (a
  // path moves few rows and reprices few columns), and is made whole when
  // popped. A part popped keeps its whole assignment, but its duals whole
  // only while it is expanded (the root's always): then they go back to
  // their difference from the parent's, and are rebuilt from the root's
  // when its children need them (BestSearch::duals_of), so that nothing
  // held per assignment grows with the columns.
  std::vector<int> column_of_row;
  std::vector<T> v;
  bool whole = true;
  std::vector<std::pair<int, int>> moved;    // (row, column) where it differs
  std::vector<std::pair<int, T>> repriced;  // (column, v) where it differs, kept once popped
  T w{};
  T total{};
  std::vector<int> order;  // the free rows in partition order, once popped
};

struct Part {
  int parent = -1;  // a popped part, -1 for the whole space
  int held = 0;     // rows of the parent's order held to the parent's columns
  int row = -1;     // forbidden its column in the parent,
  int column = -1;  // this one
  int solution = -1;
};

// A part queued with a first bound, with a sharper bound, or solved.
enum Stage { FIRST_BOUND = 0, SHARPER_BOUND = 1, SOLVED = 2 };

template <class T>
struct Entry {  // in this order, 32 bytes on 128-bit keys: the heap moves fewer
  T key;
  long long sequence;
  int stage;
  int part;
};

template <class T>
struct Later {
  bool operator()(const Entry<T>& a, const Entry<T>& b) const {
    if (a.key < b.key) return false;
    if (b.key < a.key) return true;
    if (a.stage != b.stage) return a.stage < b.stage;
    return a.sequence > b.sequence;
  }
};

template <class T>
class BestSearch {
 public:
  BestSearch(const T* costs, int rows, int columns, const BestLimits<T>& limits)
      : c_(costs),
        rows_(rows),
        columns_(columns),
        limits_(limits),
        paths_(costs, rows, columns, limits.tuning.shadowed_from_columns),
        bounds_(costs, rows, columns) {
    if constexpr (std::is_same_v<T, __int128>) bounds_.share(paths_.shadow());
  }

  BestAssignments<T> run() {
    BestAssignments<T> out;
    if (limits_.k == 0) return out;
    if (!solve_whole()) {
      out.status = SolveStatus::stopped;
      return out;
    }
    while (!queue_.empty() && out.ranked.size() < limits_.k) {
      if (held_bytes_ >= next_memory_check_ && memory_runs_short()) {
        out.out_of_memory = true;
        break;
      }
      if (stopped()) {
        out.status = SolveStatus::stopped;
        break;
      }
      const Entry<T> top = queue_.top();
      queue_.pop();
      if (top.stage != SOLVED) {
        gather(top.part, constraints_);
        solve_child(top.part, constraints_);
        continue;
      }
      PartSolution<T>& s = solutions_[parts_[top.part].solution];
      if (!s.whole) {
        const int parent = parts_[top.part].parent;
        make_whole(s, solutions_[parts_[parent].solution], duals_of(parent));
        held_bytes_ += bytes_of(s);
      }
      // Totals differ by less than the bound of exact_costs.h: no overflow.
      if (limits_.within && *limits_.within < s.total - least_) break;
      if (out.ranked.empty()) least_ = s.total;
      out.ranked.push_back({s.column_of_row, s.total});
      held_bytes_ += sizeof(Ranked<T>) + ALLOCATION + s.column_of_row.size() * sizeof(int);
      if (out.ranked.size() < limits_.k) expand(top.part);
      if (top.part != 0) {
        held_bytes_ -= s.v.capacity() * sizeof(T);
        s.v = std::vector<T>();
      }
    }
    stats_.columns_finished = paths_.columns_finished();
    out.stats = stats_;
    return out;
  }

 private:
  // Asked from 64 MiB held, then at each growth by a quarter: reading the
  // room costs system calls, which small searches should not pay.
  bool memory_runs_short() {
    next_memory_check_ = held_bytes_ + held_bytes_ / 4;
    return limits_.memory_room != nullptr && limits_.memory_room() < held_bytes_;
  }

  bool stopped() const {
    return limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed);
  }

  const T* row(int i) const {
    return c_ + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_);
  }

  T total_of(const std::vector<int>& column_of_row) const {
    T sum = zero<T>();
    for (int i = 0; i < rows_; i++) sum = sum + row(i)[column_of_row[i]];
    return sum;
  }

  // What a solution holds, with the allocator's overhead of each vector.
  static std::size_t bytes_of(const PartSolution<T>& s) {
    return sizeof(PartSolution<T>) + 8 * ALLOCATION + s.column_of_row.capacity() * sizeof(int) +
           s.v.capacity() * sizeof(T) + s.moved.capacity() * sizeof(std::pair<int, int>) +
           s.repriced.capacity() * sizeof(std::pair<int, T>) + s.order.capacity() * sizeof(int);
  }
  static constexpr std::size_t ALLOCATION = 16;

  void push(int part, const T& key, int stage) {
    held_bytes_ += sizeof(Entry<T>);
    queue_.push({key, sequence_++, stage, part});
    stats_.peak_parts_held = std::max(stats_.peak_parts_held, queue_.size());
  }

  int keep(PartSolution<T> solution) {
    held_bytes_ += bytes_of(solution);
    solutions_.push_back(std::move(solution));
    return static_cast<int>(solutions_.size()) - 1;
  }

  bool solve_whole() {
    parts_.push_back(Part{});
    PartSolution<T> s;
    if (limits_.tuning.inherit_duals) {
      SolveControl control;
      control.stop = limits_.stop;
      AssignmentSolution<T> whole = solve_assignment(c_, rows_, columns_, control);
      if (whole.status == SolveStatus::stopped) return false;
      s.column_of_row = std::move(whole.column_of_row);
      s.v = std::move(whole.v);
      s.w = zero<T>();  // the solver leaves v == 0 on unheld columns
    } else {
      constraints_.reset(rows_, columns_);
      if (!solve_from_scratch(constraints_, nullptr, s)) return false;
    }
    s.total = total_of(s.column_of_row);
    least_ = s.total;
    parts_[0].solution = keep(std::move(s));
    push(0, solutions_.back().total, SOLVED);
    return true;
  }

  // Lays out the constraints of part p from its chain of parents; from
  // the last part expanded when that is p's parent (its children are most
  // often the next ones solved).
  void gather(int p, PartConstraints& constraints) {
    const int parent = parts_[p].parent;
    if (parent >= 0 && parent == last_expanded_) {
      constraints = last_expanded_constraints_;
      add_own(parts_[p], constraints);
      return;
    }
    constraints.reset(rows_, columns_);
    for (int at = p; parts_[at].parent >= 0; at = parts_[at].parent) add_own(parts_[at], constraints);
  }

  // What a part adds to its parent's constraints.
  void add_own(const Part& part, PartConstraints& constraints) const {
    if (part.held > 0) {
      const PartSolution<T>& parent = solutions_[parts_[part.parent].solution];
      constraints.force_rows(parent.order.data(), part.held, parent.column_of_row.data());
    }
    constraints.forbid(part.row, part.column);
  }

  // Every free row placed in turn from v == w == 0 (the measure of what
  // dual inheritance saves); the forced rows keep the parent's columns.
  bool solve_from_scratch(const PartConstraints& part, const PartSolution<T>* parent,
                          PartSolution<T>& s) {
    PartState<T> state;
    state.column_of_row.assign(static_cast<std::size_t>(rows_), -1);
    state.row_of_column.assign(static_cast<std::size_t>(columns_), -1);
    state.v.assign(static_cast<std::size_t>(columns_), zero<T>());
    state.w = zero<T>();
    for (int i = 0; i < rows_; i++) {
      if (!part.forced_row(i)) continue;
      const int j = parent->column_of_row[i];
      state.column_of_row[i] = j;
      state.row_of_column[j] = i;
    }
    for (int i = 0; i < rows_; i++) {
      if (part.forced_row(i)) continue;
      if (stopped()) return false;
      T length;
      if (paths_.augment(state, i, -1, part, length) != Placed::placed) return false;
      stats_.paths++;
    }
    s.column_of_row = std::move(state.column_of_row);
    s.v = std::move(state.v);
    s.w = state.w;
    return true;
  }

  using Placed = typename PartPaths<T>::Placed;

  // One augmenting path from the parent's duals: the child's least total
  // (placed), or with a limit on the path's length, a lower bound on that
  // total beyond it (beyond_limit: s.total holds it).
  Placed solve_by_one_path(const PartConstraints& part, int parent_part,
                           const std::vector<T>& parent_v, int r, PartSolution<T>& s,
                           const T* limit) {
    const PartSolution<T>& parent = solutions_[parts_[parent_part].solution];
    std::vector<int>& row_of_column = rows_of_columns_of(parent_part);
    const int a = parent.column_of_row[r];
    row_of_column[a] = -1;  // r leaves a, until the search ends
    T length;
    const Placed placed =
        paths_.search({row_of_column.data(), parent_v.data(), parent.w, parent_part}, r, a, part,
                      length, limit);
    if (placed == Placed::no_assignment) {
      row_of_column[a] = r;
      return placed;
    }
    stats_.paths++;
    s.total = parent.total + length;
    if (placed == Placed::placed) {
      PartState<T> state;
      state.column_of_row = parent.column_of_row;
      state.column_of_row[r] = -1;
      state.row_of_column = row_of_column;
      state.v = parent_v;
      state.w = parent.w;
      paths_.apply(state, r, a, part);
      s.column_of_row = std::move(state.column_of_row);
      s.v = std::move(state.v);
      s.w = state.w;
    }
    row_of_column[a] = r;
    return placed;
  }

  // The row of each column in popped part p's assignment (-1: unheld),
  // kept for the last part asked for.
  std::vector<int>& rows_of_columns_of(int p) {
    if (cached_rows_part_ != p) {
      const PartSolution<T>& s = solutions_[parts_[p].solution];
      cached_rows_.assign(static_cast<std::size_t>(columns_), -1);
      for (int i = 0; i < rows_; i++) cached_rows_[s.column_of_row[i]] = i;
      cached_rows_part_ = p;
    }
    return cached_rows_;
  }

  // Solves part p, whose constraints are gathered, and queues it with its
  // total; a part with no assignment is dropped. A part popped lazily is
  // only solved as far as the next key in the queue: when its path is
  // longer than that, it goes back with the sharper bound the search
  // reached (which exceeds that key, so the search moves on).
  void solve_child(int p, const PartConstraints& constraints) {
    const Part& part = parts_[p];
    const PartSolution<T>& parent = solutions_[parts_[part.parent].solution];
    const std::vector<T>& parent_v = duals_of(part.parent);
    PartSolution<T> s;
    stats_.parts_solved++;
    if (limits_.tuning.inherit_duals) {
      std::optional<T> limit;
      if (limits_.tuning.lazy && !queue_.empty()) limit = queue_.top().key - parent.total;
      const Placed placed = solve_by_one_path(constraints, part.parent, parent_v, part.row, s,
                                              limit ? &*limit : nullptr);
      if (placed == Placed::no_assignment) return;
      if (placed == Placed::beyond_limit) {
        if (limits_.within && *limits_.within < s.total - least_) return;
        stats_.parts_sent_back++;
        push(p, s.total, SHARPER_BOUND);
        return;
      }
    } else {
      if (!solve_from_scratch(constraints, &parent, s)) return;
      s.total = total_of(s.column_of_row);
    }
    const T total = s.total;
    keep_difference(s, parent, parent_v);
    parts_[p].solution = keep(std::move(s));
    push(p, total, SOLVED);
  }

  void keep_difference(PartSolution<T>& s, const PartSolution<T>& parent,
                       const std::vector<T>& parent_v) const {
    for (int i = 0; i < rows_; i++) {
      if (s.column_of_row[i] != parent.column_of_row[i]) s.moved.push_back({i, s.column_of_row[i]});
    }
    for (int j = 0; j < columns_; j++) {
      if (!(s.v[j] == parent_v[j])) s.repriced.push_back({j, s.v[j]});
    }
    s.column_of_row = std::vector<int>();
    s.v = std::vector<T>();
    s.whole = false;
  }

  static void make_whole(PartSolution<T>& s, const PartSolution<T>& parent,
                         const std::vector<T>& parent_v) {
    s.column_of_row = parent.column_of_row;
    for (const auto& [i, j] : s.moved) s.column_of_row[i] = j;
    s.v = parent_v;
    for (const auto& [j, value] : s.repriced) s.v[j] = value;
    s.moved = {};
    s.whole = true;
  }

  // The duals v of popped part p, whole: its own while it holds them, else
  // rebuilt from the nearest ancestor that holds them (the root at the
  // latest) through each one's repriced columns. The one rebuilt is kept
  // until another is asked for: a part's children are often solved in a
  // row. The reference stays valid until the next call.
  const std::vector<T>& duals_of(int p) {
    const PartSolution<T>& own = solutions_[parts_[p].solution];
    if (!own.v.empty() || columns_ == 0) return own.v;
    if (cached_duals_part_ == p) return cached_duals_;
    chain_.clear();
    int at = p;
    for (; solutions_[parts_[at].solution].v.empty(); at = parts_[at].parent) chain_.push_back(at);
    cached_duals_ = solutions_[parts_[at].solution].v;
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
      for (const auto& [j, value] : solutions_[parts_[*it].solution].repriced) cached_duals_[j] = value;
    }
    cached_duals_part_ = p;
    return cached_duals_;
  }

  void expand(int p);

  const T* c_;
  const int rows_;
  const int columns_;
  const BestLimits<T>& limits_;
  PartPaths<T> paths_;
  ChildBounds<T> bounds_;  // of the part being expanded
  int last_expanded_ = -1;
  PartConstraints last_expanded_constraints_;  // its constraints, for gather
  PartConstraints constraints_;
  PartConstraints child_constraints_;  // for children solved when created
  // Solutions are referred to while others are added: a deque. No part is
  // (parts_ is indexed afresh after each push_back).
  std::vector<Part> parts_;
  std::deque<PartSolution<T>> solutions_;
  std::priority_queue<Entry<T>, std::vector<Entry<T>>, Later<T>> queue_;
  long long sequence_ = 0;
  T least_{};
  BestStats stats_;
  std::size_t held_bytes_ = 0;  // counted as parts, entries and solutions are added
  std::size_t next_memory_check_ = std::size_t{64} << 20;
  std::vector<T> cached_duals_;  // for duals_of
  int cached_duals_part_ = -1;
  std::vector<int> chain_;
  std::vector<int> cached_rows_;  // for rows_of_columns_of
  int cached_rows_part_ = -1;
};

template <class T>
void BestSearch<T>::expand(int p) {
  gather(p, constraints_);
  last_expanded_ = p;
  last_expanded_constraints_ = constraints_;
  PartSolution<T>& s = solutions_[parts_[p].solution];
  ChildBounds<T>& bounds = bounds_;
  bounds.reset(s.column_of_row, s.v, s.w, constraints_, p);
  s.order = bounds.partition_order(limits_.tuning.order_partition);
  held_bytes_ += s.order.capacity() * sizeof(int);
  for (int t = 0; t < static_cast<int>(s.order.size()); t++) {
    const int r = s.order[t];
    const std::optional<T> increase = bounds.increase(r);
    bounds.hold(r);
    if (!increase) continue;  // no assignment in that part
    if (limits_.within && *limits_.within < s.total + *increase - least_) continue;
    parts_.push_back(Part{p, t, r, s.column_of_row[r], -1});
    held_bytes_ += sizeof(Part);
    stats_.parts_queued++;
    const int child = static_cast<int>(parts_.size()) - 1;
    if (limits_.tuning.lazy) {
      push(child, s.total + *increase, FIRST_BOUND);
    } else {
      // The part's own constraints stay laid out for the bounds.
      gather(child, child_constraints_);
      solve_child(child, child_constraints_);
    }
  }
}

// The columns the k best need, ascending, or none when that is all of
// them. Let S_i be the rows + k - 1 least cells of row i (the lower column
// first among equal costs): every column outside S_i costs row i at least
// as much as any inside. If an assignment A gives some row i a column
// outside S_i, the other rows hold at most rows - 1 columns of S_i, so at
// least k of them are free in A, and moving i to each gives k assignments,
// distinct in i's column and none dearer than A; in each, every other row
// outside its S_i' moves to a free column of S_i' (one is free, k >= 1),
// again at no cost. So for any total t, the assignments inside the S_i
// that cost at most t number at least the k, or all, of those in the whole
// space: the k least totals are the same. The union of the S_i keeps the
// whole columns (a larger space, inside the whole one): the same holds.
template <class T>
std::vector<int> columns_worth_keeping(const T* costs, int rows, int columns, std::size_t k) {
  const std::size_t columns_size = static_cast<std::size_t>(columns);
  if (k == 0 || k >= columns_size || static_cast<std::size_t>(rows) + k - 1 >= columns_size) return {};
  const std::size_t keep = static_cast<std::size_t>(rows) + k - 1;
  std::vector<char> wanted(columns_size, 0);
  std::vector<int> order(columns_size);
  for (int i = 0; i < rows; i++) {
    const T* row = costs + static_cast<std::size_t>(i) * columns_size;
    for (int j = 0; j < columns; j++) order[j] = j;
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep) - 1, order.end(),
                     [row](int a, int b) { return row[a] < row[b] || (row[a] == row[b] && a < b); });
    for (std::size_t q = 0; q < keep; q++) wanted[order[q]] = 1;
  }
  std::vector<int> kept;
  for (int j = 0; j < columns; j++) {
    if (wanted[j]) kept.push_back(j);
  }
  if (kept.size() == columns_size) return {};
  return kept;
}

}  // namespace
}  // namespace coopt

namespace coopt {

template <class T>
BestAssignments<T> best_assignments(const T* costs, int rows, int columns,
                                    const BestLimits<T>& limits) {
  if (rows < 0 || columns < rows) {
    throw std::invalid_argument("best_assignments needs 0 <= rows <= columns");
  }
  if (limits.within && *limits.within < zero<T>()) {
    throw std::invalid_argument("best_assignments needs within >= 0");
  }
  const std::vector<int> kept = columns_worth_keeping(costs, rows, columns, limits.k);
  if (kept.empty()) return BestSearch<T>(costs, rows, columns, limits).run();
  const int narrow = static_cast<int>(kept.size());
  std::vector<T> compact(static_cast<std::size_t>(rows) * kept.size());
  for (int i = 0; i < rows; i++) {
    const T* row = costs + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
    T* into = compact.data() + static_cast<std::size_t>(i) * kept.size();
    for (int q = 0; q < narrow; q++) into[q] = row[kept[q]];
  }
  BestAssignments<T> best = BestSearch<T>(compact.data(), rows, narrow, limits).run();
  for (Ranked<T>& ranked : best.ranked) {
    for (int& column : ranked.column_of_row) column = kept[column];
  }
  return best;
}

#define COOPT_BEST_ASSIGNMENTS(T) \
  template BestAssignments<T> best_assignments(const T*, int, int, const BestLimits<T>&);
COOPT_BEST_ASSIGNMENTS(std::int64_t)
COOPT_BEST_ASSIGNMENTS(__int128)
COOPT_BEST_ASSIGNMENTS(Int256)
COOPT_BEST_ASSIGNMENTS(Int1024)
COOPT_BEST_ASSIGNMENTS(Int3072)
#undef COOPT_BEST_ASSIGNMENTS

ScaledBest best_scaled_assignments(const ScaledCosts& costs, std::size_t k,
                                   std::optional<double> within, const std::atomic<bool>* stop,
                                   const BestTuning& tuning, std::size_t (*memory_room)()) {
  if (within && !(*within >= 0.0)) throw std::invalid_argument("best_assignments needs within >= 0");
  return costs.visit([&](const auto* values) {
    using T = std::remove_cv_t<std::remove_pointer_t<decltype(values)>>;
    BestLimits<T> limits;
    limits.k = k;
    // A limit past every sum of scaled costs is no limit.
    if (within) limits.within = scaled_floor<T>(*within, costs.decimal_exponent, costs.binary_exponent);
    limits.stop = stop;
    limits.tuning = tuning;
    limits.memory_room = memory_room;
    BestAssignments<T> best = best_assignments(values, costs.rows, costs.columns, limits);
    ScaledBest out;
    out.status = best.status;
    out.out_of_memory = best.out_of_memory;
    out.stats = best.stats;
    for (Ranked<T>& ranked : best.ranked) {
      out.alignments.push_back(std::move(ranked.column_of_row));
      out.totals.push_back(decimal_text(ranked.total, costs.decimal_exponent, costs.binary_exponent));
      out.gaps.push_back(decimal_text(ranked.total - best.ranked.front().total, costs.decimal_exponent,
                                      costs.binary_exponent));
      // Correctly rounded, as strtod of the text would be, mostly without it.
      out.nearest_totals.push_back(
          nearest_double(ranked.total, costs.decimal_exponent, costs.binary_exponent));
    }
    return out;
  });
}

}  // namespace coopt
