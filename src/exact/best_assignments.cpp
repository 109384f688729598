// The partition search of best_assignments.h. A part is a node: its parent
// (a part already popped, whose assignment and order it splits), how many
// rows of the parent's order it holds, and the row it forbids its parent's
// column. Solutions (assignment and duals) are kept for the parts in the
// queue and for the parts popped, whose children still refer to them.
//
// Queue order: the key (a lower bound for a part not yet solved, its exact
// total once solved), then solved before unsolved (a solved part at a key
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
#include <utility>

#include "part_constraints.h"
#include "part_paths.h"
#include "scaled_decimal.h"

namespace coopt {
namespace {

template <class T>
T zero() {
  return T(std::int64_t{0});
}

template <class T>
struct PartSolution {
  std::vector<int> column_of_row;
  std::vector<T> v;
  T w{};
  T total{};
  std::vector<int> order;  // the free rows in partition order, once popped
};

struct Part {
  int parent = -1;  // a popped part, -1 for the whole space
  int held = 0;     // rows of the parent's order held to the parent's columns
  int row = -1;     // forbidden its column in the parent
  int solution = -1;
};

template <class T>
struct Entry {
  T key;
  bool solved;
  long long sequence;
  int part;
};

template <class T>
struct Later {
  bool operator()(const Entry<T>& a, const Entry<T>& b) const {
    if (a.key < b.key) return false;
    if (b.key < a.key) return true;
    if (a.solved != b.solved) return b.solved;
    return a.sequence > b.sequence;
  }
};

// The lower bounds of a popped part's children, from its duals, and the
// order of its free rows. A child forbidding row r its column a and
// holding the rows before r in the order is solved by a path from r that
// leaves r by one allowed cell and reaches a by another (from a row other
// than r, or from an idle row at w - v_a): both reduced costs are >= 0, so
// their least values add up to a lower bound on the path's length.
template <class T>
class ChildBounds {
 public:
  ChildBounds(const T* costs, int rows, int columns, const PartSolution<T>& s,
              const PartConstraints& part)
      : c_(costs),
        rows_(rows),
        columns_(columns),
        s_(s),
        part_(part),
        u_(static_cast<std::size_t>(rows)),
        held_row_(static_cast<std::size_t>(rows), 0),
        held_column_(static_cast<std::size_t>(columns), 0),
        row_arg_(static_cast<std::size_t>(rows), -1),
        column_arg_(static_cast<std::size_t>(rows), -1),
        row_least_(static_cast<std::size_t>(rows)),
        column_least_(static_cast<std::size_t>(rows)),
        stamp_(static_cast<std::size_t>(std::max(rows, columns)), -1) {
    for (int i = 0; i < rows; i++) {
      const int j = s.column_of_row[i];
      u_[i] = cell(i, j) - s.v[j];
    }
  }

  // The free rows, ordered by the bound of their child with no row held,
  // the highest first (rows with no such child lead), or ascending.
  std::vector<int> partition_order(bool by_bound) {
    std::vector<int> order;
    for (int i = 0; i < rows_; i++) {
      if (!part_.forced_row(i)) order.push_back(i);
    }
    if (!by_bound) return order;
    std::vector<std::pair<std::optional<T>, int>> keyed;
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
    const std::optional<T> leave = least_leaving(r);
    if (!leave) return std::nullopt;
    const std::optional<T> enter = least_entering(r);
    if (!enter) return std::nullopt;
    return *leave + *enter;
  }

  // r keeps its column in the children after it.
  void hold(int r) {
    held_row_[r] = 1;
    held_column_[s_.column_of_row[r]] = 1;
  }

 private:
  T cell(int i, int j) const {
    return c_[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_) +
              static_cast<std::size_t>(j)];
  }

  // Least r(r, j) over the columns r may take instead of its own; the
  // column found last time is kept while no held row took it.
  std::optional<T> least_leaving(int r) {
    const int known = row_arg_[r];
    if (known >= 0 && !held_column_[known]) return row_least_[r];
    const int a = s_.column_of_row[r];
    tag_++;
    part_.for_each_forbidden_in_row(r, [&](int j) { stamp_[j] = tag_; });
    int arg = -1;
    T least{};
    for (int j = 0; j < columns_; j++) {
      if (j == a || part_.forced_column(j) || held_column_[j] || stamp_[j] == tag_) continue;
      const T h = cell(r, j) - u_[r] - s_.v[j];
      if (arg < 0 || h < least) {
        least = h;
        arg = j;
      }
    }
    row_arg_[r] = arg;
    row_least_[r] = least;
    if (arg < 0) return std::nullopt;
    return least;
  }

  // Least reduced cost with which another row, or an idle one, takes r's
  // column; the row found last time is kept while it is not held.
  std::optional<T> least_entering(int r) {
    const int known = column_arg_[r];
    if (known >= 0 && !held_row_[known]) return column_least_[r];
    if (known == IDLE) return column_least_[r];
    const int a = s_.column_of_row[r];
    tag_++;
    part_.for_each_forbidden_in_column(a, [&](int i) { stamp_[i] = tag_; });
    int arg = -1;
    T least{};
    if (rows_ < columns_) {
      arg = IDLE;
      least = s_.w - s_.v[a];
    }
    for (int i = 0; i < rows_; i++) {
      if (i == r || part_.forced_row(i) || held_row_[i] || stamp_[i] == tag_) continue;
      const T h = cell(i, a) - u_[i] - s_.v[a];
      if (arg == -1 || h < least) {
        least = h;
        arg = i;
      }
    }
    column_arg_[r] = arg;
    column_least_[r] = least;
    if (arg == -1) return std::nullopt;
    return least;
  }

  static constexpr int IDLE = -2;

  const T* c_;
  const int rows_;
  const int columns_;
  const PartSolution<T>& s_;
  const PartConstraints& part_;
  std::vector<T> u_;
  std::vector<char> held_row_;
  std::vector<char> held_column_;
  std::vector<int> row_arg_;     // column of row_least_, -1 for none
  std::vector<int> column_arg_;  // row of column_least_, IDLE, -1 for none
  std::vector<T> row_least_;
  std::vector<T> column_least_;
  std::vector<long long> stamp_;
  long long tag_ = -1;
};

template <class T>
class BestSearch {
 public:
  BestSearch(const T* costs, int rows, int columns, const BestLimits<T>& limits)
      : c_(costs), rows_(rows), columns_(columns), limits_(limits), paths_(costs, rows, columns) {}

  BestAssignments<T> run() {
    BestAssignments<T> out;
    if (limits_.k == 0) return out;
    if (!solve_whole()) {
      out.status = SolveStatus::stopped;
      return out;
    }
    while (!queue_.empty() && out.ranked.size() < limits_.k) {
      if (stopped()) {
        out.status = SolveStatus::stopped;
        break;
      }
      const Entry<T> top = queue_.top();
      queue_.pop();
      if (!top.solved) {
        solve_child(top.part);
        continue;
      }
      const PartSolution<T>& s = solutions_[parts_[top.part].solution];
      // Totals differ by less than the bound of exact_costs.h: no overflow.
      if (limits_.within && *limits_.within < s.total - least_) break;
      if (out.ranked.empty()) least_ = s.total;
      out.ranked.push_back({s.column_of_row, s.total});
      if (out.ranked.size() < limits_.k) expand(top.part);
    }
    stats_.columns_finished = paths_.columns_finished();
    out.stats = stats_;
    return out;
  }

 private:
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

  void push(int part, const T& key, bool solved) {
    queue_.push({key, solved, sequence_++, part});
    stats_.peak_parts_held = std::max(stats_.peak_parts_held, queue_.size());
  }

  int keep(PartSolution<T> solution) {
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
    push(0, solutions_.back().total, true);
    return true;
  }

  // Lays out the constraints of part p from its chain of parents.
  void gather(int p) {
    constraints_.reset(rows_, columns_);
    for (int at = p; parts_[at].parent >= 0; at = parts_[at].parent) {
      const Part& part = parts_[at];
      const PartSolution<T>& parent = solutions_[parts_[part.parent].solution];
      for (int q = 0; q < part.held; q++) {
        const int r = parent.order[q];
        constraints_.force(r, parent.column_of_row[r]);
      }
      constraints_.forbid(part.row, parent.column_of_row[part.row]);
    }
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
      if (!paths_.augment(state, i, -1, part, length)) return false;
      stats_.paths++;
    }
    s.column_of_row = std::move(state.column_of_row);
    s.v = std::move(state.v);
    s.w = state.w;
    return true;
  }

  // One augmenting path from the parent's duals: the child's least total.
  bool solve_by_one_path(const PartConstraints& part, const PartSolution<T>& parent, int r,
                         PartSolution<T>& s) {
    PartState<T> state;
    state.column_of_row = parent.column_of_row;
    state.row_of_column.assign(static_cast<std::size_t>(columns_), -1);
    for (int i = 0; i < rows_; i++) state.row_of_column[state.column_of_row[i]] = i;
    state.v = parent.v;
    state.w = parent.w;
    const int a = state.column_of_row[r];
    state.column_of_row[r] = -1;
    state.row_of_column[a] = -1;
    T length;
    if (!paths_.augment(state, r, a, part, length)) return false;
    stats_.paths++;
    s.column_of_row = std::move(state.column_of_row);
    s.v = std::move(state.v);
    s.w = state.w;
    s.total = parent.total + length;
    return true;
  }

  // Solves part p and queues it with its total; a part with no
  // assignment is dropped.
  void solve_child(int p) {
    const Part& part = parts_[p];
    const PartSolution<T>& parent = solutions_[parts_[part.parent].solution];
    gather(p);
    PartSolution<T> s;
    stats_.parts_solved++;
    if (limits_.tuning.inherit_duals) {
      if (!solve_by_one_path(constraints_, parent, part.row, s)) return;
    } else {
      if (!solve_from_scratch(constraints_, &parent, s)) return;
      s.total = total_of(s.column_of_row);
    }
    const T total = s.total;
    parts_[p].solution = keep(std::move(s));
    push(p, total, true);
  }

  void expand(int p);

  const T* c_;
  const int rows_;
  const int columns_;
  const BestLimits<T>& limits_;
  PartPaths<T> paths_;
  PartConstraints constraints_;
  // Deques: parts and solutions are referred to while others are added.
  std::deque<Part> parts_;
  std::deque<PartSolution<T>> solutions_;
  std::priority_queue<Entry<T>, std::vector<Entry<T>>, Later<T>> queue_;
  long long sequence_ = 0;
  T least_{};
  BestStats stats_;
};

template <class T>
void BestSearch<T>::expand(int p) {
  gather(p);
  PartSolution<T>& s = solutions_[parts_[p].solution];
  ChildBounds<T> bounds(c_, rows_, columns_, s, constraints_);
  s.order = bounds.partition_order(limits_.tuning.order_partition);
  for (int t = 0; t < static_cast<int>(s.order.size()); t++) {
    const int r = s.order[t];
    const std::optional<T> increase = bounds.increase(r);
    bounds.hold(r);
    if (!increase) continue;  // no assignment in that part
    if (limits_.within && *limits_.within < s.total + *increase - least_) continue;
    parts_.push_back(Part{p, t, r, -1});
    stats_.parts_queued++;
    const int child = static_cast<int>(parts_.size()) - 1;
    if (limits_.tuning.lazy) {
      push(child, s.total + *increase, false);
    } else {
      solve_child(child);
    }
  }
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
  return BestSearch<T>(costs, rows, columns, limits).run();
}

template BestAssignments<std::int64_t> best_assignments(const std::int64_t*, int, int,
                                                        const BestLimits<std::int64_t>&);
template BestAssignments<__int128> best_assignments(const __int128*, int, int,
                                                    const BestLimits<__int128>&);

namespace {

template <class T>
ScaledBest best_of_width(const ScaledCosts& costs, const T* values, std::size_t k,
                         std::optional<__int128> within, const std::atomic<bool>* stop,
                         const BestTuning& tuning) {
  BestLimits<T> limits;
  limits.k = k;
  if (within) limits.within = T(*within);
  limits.stop = stop;
  limits.tuning = tuning;
  BestAssignments<T> best = best_assignments(values, costs.rows, costs.columns, limits);
  ScaledBest out;
  out.status = best.status;
  out.stats = best.stats;
  for (RankedAssignment<T>& ranked : best.ranked) {
    out.alignments.push_back(std::move(ranked.column_of_row));
    out.scaled_totals.push_back(integer_text(ranked.total));
  }
  return out;
}

}  // namespace

ScaledBest best_scaled_assignments(const ScaledCosts& costs, std::size_t k,
                                   std::optional<double> within, const std::atomic<bool>* stop,
                                   const BestTuning& tuning) {
  std::optional<__int128> scaled_within;
  if (within) {
    if (!(*within >= 0.0)) throw std::invalid_argument("best_assignments needs within >= 0");
    // A limit past every sum of scaled costs is no limit.
    scaled_within = scaled_floor(*within, costs.decimal_exponent, costs.binary_exponent);
  }
  // The one dispatch over the stored width: a new width is one more case.
  switch (costs.width) {
    case Width::int64: {
      // The gap of two totals fits 64 bits; a wider limit is no limit.
      std::optional<__int128> limit = scaled_within;
      if (limit && *limit > static_cast<__int128>(std::numeric_limits<std::int64_t>::max())) {
        limit.reset();
      }
      return best_of_width(costs, costs.values64.data(), k, limit, stop, tuning);
    }
    case Width::int128:
      return best_of_width(costs, costs.values128.data(), k, scaled_within, stop, tuning);
  }
  throw std::logic_error("best_scaled_assignments: unknown width");
}

}  // namespace coopt
